import QtQuick
import QtQuick.Controls
import Korvanta

// A caption above a number and its unit, centred in its share of the row.
Item {
    id: stat
    property string caption
    property int value
    property string unit
    property string valueName
    implicitHeight: column.implicitHeight
    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        Label {
            textFormat: Text.PlainText
            text: stat.caption
            font.pixelSize: 13
            color: App.theme.onSurfaceVariant
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Row {
            spacing: 4
            anchors.horizontalCenter: parent.horizontalCenter
            Label {
                textFormat: Text.PlainText
                id: number
                objectName: stat.valueName
                text: stat.value
                font.pixelSize: 26
                font.weight: Font.Bold
                color: App.theme.onSurface
            }
            Label {
                textFormat: Text.PlainText
                text: stat.unit
                font.pixelSize: 13
                color: App.theme.onSurfaceVariant
                y: number.baselineOffset - baselineOffset
            }
        }
    }
}
