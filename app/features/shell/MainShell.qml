import QtQuick
import QtQuick.Controls
import Korvanta

// The main screens' frame: a side rail with the account card from 720 px wide, a bottom
// navigation bar below that.
Item {
    id: shell
    objectName: "mainShell"
    property url page
    readonly property bool wide: width >= 720
    readonly property int index: App.router.navIndex

    MainShellViewModel { id: model }

    SideRail {
        id: rail
        visible: shell.wide
        model: model
        currentIndex: shell.index
        width: 240
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
    }
    Rectangle {
        id: divider
        visible: shell.wide
        width: 1
        color: App.theme.outlineVariant
        anchors { left: rail.right; top: parent.top; bottom: parent.bottom }
    }

    Loader {
        id: content
        objectName: "shellContent"
        source: shell.page
        anchors {
            left: shell.wide ? divider.right : parent.left
            right: parent.right
            top: parent.top
            bottom: shell.wide ? parent.bottom : bottomBar.top
        }
    }

    BottomNavBar {
        id: bottomBar
        visible: !shell.wide
        model: model
        currentIndex: shell.index
        height: shell.wide ? 0 : implicitHeight
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    }
}
