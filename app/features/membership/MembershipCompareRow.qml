import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// One row of the tier comparison: the benefit, then the bronze and platinum values in
// equal columns, with a divider above every row but the header.
Item {
    id: row
    property bool header: false
    property string label
    property string bronze
    property string platinum
    property color bronzeColor: App.theme.onSurface
    property color platinumColor: App.theme.onSurface
    implicitHeight: 44

    Rectangle {
        visible: !row.header
        width: parent.width
        height: 1
        color: App.theme.outlineVariant
    }
    RowLayout {
        anchors.fill: parent
        spacing: 8
        Label {
            textFormat: Text.PlainText
            text: row.label
            color: row.header ? App.theme.onSurfaceVariant : App.theme.onSurface
            font.weight: row.header ? Font.Medium : Font.Normal
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        Label {
            textFormat: Text.PlainText
            text: row.bronze
            color: row.bronzeColor
            font.weight: row.header ? Font.Bold : Font.Normal
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        Label {
            textFormat: Text.PlainText
            text: row.platinum
            color: row.platinumColor
            font.weight: row.header ? Font.Bold : Font.Medium
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
    }
}
