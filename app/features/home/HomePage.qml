import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// Where the user connects: membership banner, connect button, status, selected server
// and live speed.
PageScaffold {
    id: page
    objectName: "homePage"
    title: qsTr("首页")

    HomeViewModel { id: vm }

    // A theme role name ("primary") or a fixed "#RRGGBB" colour.
    function tint(role) {
        return role.startsWith("#") ? role : App.theme[role]
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(scroller.width - 40, 560)
            x: (scroller.width - width) / 2
            y: 8
            spacing: 16

            HomeMembershipBanner {
                objectName: "homeBanner"
                visible: vm.signedIn
                model: vm
                tint: page.tint(vm.bannerColor)
                Layout.fillWidth: true
            }

            HomeConnectButton {
                objectName: "homeConnectButton"
                model: vm
                tint: page.tint(vm.buttonColor)
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
            }

            AppCard {
                objectName: "homeStatusCard"
                Layout.fillWidth: true
                implicitHeight: statusColumn.implicitHeight + 32
                ColumnLayout {
                    id: statusColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                    spacing: 6
                    RowLayout {
                        spacing: 12
                        Icon {
                            objectName: "homeStatusIcon"
                            name: vm.statusIcon
                            color: page.tint(vm.statusColor)
                        }
                        Label {
                            objectName: "homeStatusTitle"
                            text: vm.statusTitle
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    Label {
                        objectName: "homeConnectMode"
                        text: vm.connectModeText
                        textFormat: Text.PlainText
                        color: App.theme.onSurfaceVariant
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.leftMargin: 36
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "homeDuration"
                        visible: vm.connected
                        text: vm.durationText
                        color: App.theme.onSurfaceVariant
                        Layout.leftMargin: 36
                    }
                    RowLayout {
                        visible: vm.connected
                        spacing: 24
                        Layout.leftMargin: 36
                        Label { textFormat: Text.PlainText; objectName: "homeBytesIn"; text: vm.downloadText; color: App.theme.onSurfaceVariant }
                        Label { textFormat: Text.PlainText; objectName: "homeBytesOut"; text: vm.uploadText; color: App.theme.onSurfaceVariant }
                    }
                    Label {
                        objectName: "homeSettingsNotice"
                        visible: vm.settingsPending
                        text: qsTr("连接设置已更改，将在下次连接时生效")
                        textFormat: Text.PlainText
                        color: App.theme.onSurfaceVariant
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.leftMargin: 36
                    }
                    Label {
                        objectName: "homeError"
                        visible: text !== ""
                        text: vm.errorText
                        textFormat: Text.PlainText
                        color: App.theme.error
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.leftMargin: 36
                    }
                }
            }

            ItemDelegate {
                id: shortcut
                objectName: "homeServerShortcut"
                Layout.fillWidth: true
                implicitHeight: 68
                background: Rectangle {
                    radius: 12
                    color: shortcut.hovered ? App.alpha(App.theme.onSurface, 0.04) : "transparent"
                    border.color: App.theme.outlineVariant
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "public"; color: App.theme.primary }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            textFormat: Text.PlainText
                            objectName: "homeServerName"
                            text: vm.serverTitle
                            font.pixelSize: 15
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("点击切换服务器")
                            font.pixelSize: 12
                            color: App.theme.onSurfaceVariant
                        }
                    }
                    Icon { name: "chevron_right" }
                }
                onClicked: vm.openServers()
            }

            AppCard {
                objectName: "homeSpeedCard"
                visible: vm.hasSpeed
                Layout.fillWidth: true
                implicitHeight: 56
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 16
                    Label {
                        textFormat: Text.PlainText
                        objectName: "homeDownloadSpeed"
                        text: vm.downloadSpeed
                        color: App.theme.primary
                        font.pixelSize: 15
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    Rectangle { width: 1; height: 24; color: App.theme.outlineVariant }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "homeUploadSpeed"
                        text: vm.uploadSpeed
                        color: App.theme.tertiary
                        font.pixelSize: 15
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
