import QtQuick
import QtQuick.Controls
import Korvanta

// A small red pill with the unread count.
Rectangle {
    property alias text: label.text
    objectName: "unreadBadge"
    implicitWidth: Math.max(20, label.implicitWidth + 10)
    implicitHeight: 18
    radius: 9
    color: App.theme.error
    Label {
        id: label
        objectName: "unreadBadgeText"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        color: App.theme.onError
        font.pixelSize: 11
        font.weight: Font.Bold
    }
}
