import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvanta

// The application's window: theme, the route on screen and the snack bar.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1024
    height: 675
    minimumWidth: 360
    minimumHeight: 480
    title: "Korvanta"

    Material.theme: App.theme.dark ? Material.Dark : Material.Light
    Material.primary: App.theme.primary
    Material.accent: App.theme.primary
    Material.background: App.theme.surface
    Material.foreground: App.theme.onSurface
    font.family: App.theme.fontFamily
    color: App.theme.background
    Behavior on color { ColorAnimation { duration: 200 } }

    RouteView {
        id: routeView
        anchors.fill: parent
    }

    ConfirmDialog {
        id: startupNotice
        objectName: "startupNoticeDialog"
        title: qsTr("无法连接 VPN 服务")
        text: App.startupNotice
        cancelText: ""
        confirmText: qsTr("知道了")
    }
    Component.onCompleted: if (App.startupNotice !== "") startupNotice.open()

    SnackBarHost {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: App.router.insideShell && window.width < 720 ? 88 : 24
    }
}
