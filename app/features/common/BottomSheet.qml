import QtQuick
import QtQuick.Controls
import Korvanta

// A modal sheet rising from the bottom, sized to its content, with a drag handle and
// rounded top corners. Put the content into the sheet (default property).
Drawer {
    id: sheet
    default property alias content: body.data
    property real maxWidth: 640
    edge: Qt.BottomEdge
    modal: true
    dim: true
    width: parent ? Math.min(parent.width, maxWidth) : maxWidth
    x: parent ? (parent.width - width) / 2 : 0
    height: Math.min(body.implicitHeight + 40, parent ? parent.height * 0.9 : 600)
    background: Rectangle {
        color: App.theme.surfaceContainerHigh
        radius: 20
        Rectangle { // square off the bottom corners
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }
    Rectangle {
        id: handle
        width: 36; height: 4; radius: 2
        color: App.theme.outline
        opacity: 0.6
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
    }
    Flickable {
        anchors { fill: parent; topMargin: 28 }
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: parent.width
            padding: 20
            topPadding: 4
            spacing: 12
        }
    }
}
