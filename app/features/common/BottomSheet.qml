import QtQuick
import QtQuick.Controls
import Korvanta

// A modal sheet rising from the bottom, sized to its content, with a drag handle and
// rounded top corners. Put the content into the sheet (default property). The drawer
// spans the whole window so its dimming does; the visible sheet is at most `maxWidth`
// wide and centred.
Drawer {
    id: sheet
    default property alias content: body.data
    property real maxWidth: 640
    edge: Qt.BottomEdge
    modal: true
    dim: true
    readonly property real sheetWidth: Math.min(width, maxWidth)
    width: parent ? parent.width : maxWidth
    height: Math.min(body.implicitHeight + 40, parent ? parent.height * 0.9 : 600)
    background: Item {
        Rectangle {
            width: sheet.sheetWidth
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            color: App.theme.surfaceContainerHigh
            radius: 20
            Rectangle { // square off the bottom corners
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.radius
                color: parent.color
            }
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
        width: sheet.sheetWidth
        anchors { top: parent.top; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter
                  topMargin: 28 }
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
