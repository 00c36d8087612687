import QtQuick
import QtQuick.Controls
import Korvanta

// A bar chart without axes or grid: `slotCount` evenly spaced positions, a bar 16 wide with
// rounded corners for each entry of `bars` ({position, value, label}), and the entry's
// label under its position. Heights animate when the values change.
Item {
    id: chart
    property var bars: []
    property int slotCount: 7
    property real maxValue: 1
    readonly property real labelHeight: 18
    readonly property real plotHeight: height - labelHeight - 4
    readonly property real slotWidth: width / Math.max(1, slotCount)

    Repeater {
        model: chart.bars
        Item {
            required property var modelData
            objectName: "statisticsBar-" + modelData.position
            property real value: modelData.value
            x: modelData.position * chart.slotWidth
            width: chart.slotWidth
            height: chart.height

            Rectangle {
                objectName: "statisticsBarRect-" + modelData.position
                width: 16
                radius: 4
                color: App.theme.primary
                anchors.horizontalCenter: parent.horizontalCenter
                y: chart.plotHeight - height
                height: chart.maxValue > 0 ? Math.max(0, parent.value / chart.maxValue * chart.plotHeight) : 0
                Behavior on height { NumberAnimation { duration: 150 } }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "statisticsBarLabel-" + modelData.position
                text: modelData.label
                font.pixelSize: 10
                color: App.theme.onSurfaceVariant
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
            }
        }
    }
}
