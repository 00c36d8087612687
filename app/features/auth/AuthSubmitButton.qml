import QtQuick
import QtQuick.Controls
import Korvanta

// The forms' full-width main button in the theme's primary colours; while `busy` it is
// disabled and shows a small progress ring (objectName + "Progress") instead of its label.
Button {
    id: button
    property bool busy: false
    height: 48
    enabled: !busy
    contentItem: Label {
        textFormat: Text.PlainText
        text: button.busy ? "" : button.text
        color: button.enabled ? App.theme.onPrimary : App.alpha(App.theme.onSurface, 0.5)
        font.pixelSize: 15
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 10
        color: button.busy ? App.alpha(App.theme.primary, 0.45)
             : !button.enabled ? App.alpha(App.theme.onSurface, 0.12)
             : button.down ? Qt.darker(App.theme.primary, 1.15)
             : button.hovered ? Qt.lighter(App.theme.primary, 1.08) : App.theme.primary
    }
    BusyIndicator {
        objectName: button.objectName.replace("Submit", "Progress")
        anchors.centerIn: parent
        width: 26; height: 26
        running: button.busy
        visible: button.busy
    }
}
