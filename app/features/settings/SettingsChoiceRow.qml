import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// One choice in a picker sheet: title, optional subtitle, a check mark on the current one.
ItemDelegate {
    id: choice
    property string subtitle
    property bool current: false
    width: parent ? parent.width : implicitWidth
    leftPadding: 12
    rightPadding: 12
    background: Rectangle {
        radius: 12
        color: choice.current ? App.alpha(App.theme.primary, 0.10)
             : choice.hovered ? App.alpha(App.theme.onSurface, 0.05) : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: choice.text
                color: choice.current ? App.theme.primary : App.theme.onSurface
                font.pixelSize: 15
                font.weight: choice.current ? Font.Medium : Font.Normal
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                visible: choice.subtitle !== ""
                text: choice.subtitle
                color: App.theme.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Icon {
            objectName: choice.objectName + "-check"
            visible: choice.current
            name: "check"
            size: 22
            color: App.theme.primary
        }
    }
}
