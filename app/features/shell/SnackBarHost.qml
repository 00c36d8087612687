import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// Shows the app's snack bar message with its optional action.
Rectangle {
    id: bar
    objectName: "snackBar"
    readonly property string text: App.snackBar.text
    visible: opacity > 0
    opacity: App.snackBar.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }
    z: 100
    width: Math.min(560, (parent ? parent.width : 600) - 32)
    height: row.implicitHeight + 20
    radius: 6
    color: App.theme.dark ? "#E6E1E5" : "#313033"

    RowLayout {
        id: row
        anchors { fill: parent; leftMargin: 16; rightMargin: 8 }
        Label {
            objectName: "snackBarText"
            text: App.snackBar.text
            textFormat: Text.PlainText
            color: App.theme.dark ? "#313033" : "#F4EFF4"
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Button {
            objectName: "snackBarAction"
            visible: App.snackBar.actionLabel !== ""
            text: App.snackBar.actionLabel
            flat: true
            onClicked: App.snackBar.triggerAction()
        }
    }
    MouseArea {
        anchors.fill: parent
        z: -1
        onClicked: App.snackBar.dismiss()
    }
}
