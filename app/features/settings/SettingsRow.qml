import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// One row of the settings list: icon, title and subtitle, and on the right a switch
// (`switchable`) or an arrow (`arrow`). A switch row's click asks to flip `isOn` through
// switched(); the switch itself only shows the value, so its binding is never broken.
ItemDelegate {
    id: row
    property string iconName
    property string subtitle
    property color accent: App.theme.onSurface
    property color iconColor: App.theme.onSurfaceVariant
    property bool arrow: false
    property bool switchable: false
    property bool isOn: false
    signal switched(bool on)
    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    onClicked: if (switchable) switched(!isOn)

    contentItem: RowLayout {
        spacing: 16
        Icon {
            visible: row.iconName !== ""
            name: row.iconName
            size: 22
            color: row.iconColor
            Layout.preferredWidth: 24
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: row.text
                color: row.accent
                font.pixelSize: 15
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                objectName: row.objectName + "-subtitle"
                visible: row.subtitle !== ""
                text: row.subtitle
                color: App.theme.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Switch {
            objectName: row.objectName + "-switch"
            visible: row.switchable
            checkable: false
            checked: row.isOn
            onClicked: row.switched(!row.isOn)
        }
        Icon {
            visible: row.arrow
            name: "chevron_right"
            size: 22
            color: App.theme.onSurfaceVariant
        }
    }
}
