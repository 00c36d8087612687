import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The wide layout's rail: user card, membership chip, navigation tiles, renew button or
// brand row.
Rectangle {
    id: rail
    objectName: "sideRail"
    property MainShellViewModel model
    property int currentIndex: 0
    color: App.theme.surfaceContainer

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The user card.
        RowLayout {
            Layout.margins: 16
            spacing: 12
            Rectangle {
                width: 44; height: 44; radius: 22
                color: App.theme.primaryContainer
                clip: true
                Image {
                    id: avatar
                    objectName: "avatar"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    sourceSize: Qt.size(88, 88)
                    source: rail.model.avatarUrl !== "" && status !== Image.Error
                            ? rail.model.avatarUrl : "qrc:/Korvanta/assets/icons/logo.svg"
                    onStatusChanged: if (status === Image.Error) source = "qrc:/Korvanta/assets/icons/logo.svg"
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    textFormat: Text.PlainText
                    objectName: "railUserName"
                    text: rail.model.userName
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("已登录")
                    font.pixelSize: 12
                    color: App.theme.onSurfaceVariant
                }
            }
        }

        MembershipChip {
            visible: rail.model.signedIn
            model: rail.model
            Layout.leftMargin: 16
            Layout.bottomMargin: 12
        }

        Rectangle { height: 1; color: App.theme.outlineVariant; Layout.fillWidth: true }

        ListView {
            id: tiles
            objectName: "navTiles"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            model: NavItems.items
            delegate: ItemDelegate {
                id: tile
                required property var modelData
                required property int index
                readonly property bool selected: index === rail.currentIndex
                objectName: "nav-" + modelData.name
                width: tiles.width - 16
                x: 8
                height: 48
                highlighted: selected
                background: Rectangle {
                    radius: 24
                    color: tile.selected ? App.theme.secondaryContainer
                                         : tile.hovered ? App.alpha(App.theme.onSurface, 0.06) : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        objectName: "navIcon-" + tile.modelData.name
                        name: tile.selected ? tile.modelData.selectedIcon : tile.modelData.icon
                        outlined: !tile.selected
                        color: tile.selected ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant
                        Layout.leftMargin: 8
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: tile.modelData.label
                        color: tile.selected ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant
                        font.weight: tile.selected ? Font.DemiBold : Font.Normal
                        Layout.fillWidth: true
                    }
                    UnreadBadge {
                        visible: tile.modelData.name === "messages" && text !== ""
                        text: tile.modelData.name === "messages" ? rail.model.unreadBadge : ""
                        Layout.rightMargin: 8
                    }
                }
                onClicked: rail.model.select(index)
            }
        }

        Rectangle { height: 1; color: App.theme.outlineVariant; Layout.fillWidth: true }

        // A member's renew button, or the brand row.
        ItemDelegate {
            id: renewButton
            objectName: "renewButton"
            visible: rail.model.isMember
            Layout.fillWidth: true
            Layout.margins: 8
            readonly property color tint: rail.model.renewColor.valid ? rail.model.renewColor
                                                                       : App.theme.primary
            background: Rectangle {
                radius: 12
                color: App.alpha(renewButton.tint, 0.12)
                border.color: App.alpha(renewButton.tint, 0.4)
            }
            contentItem: RowLayout {
                spacing: 8
                Icon { name: "refresh"; color: renewButton.tint; size: 20 }
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("续费会员")
                    color: renewButton.tint
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                Icon { name: "chevron_right"; color: renewButton.tint; size: 20 }
            }
            onClicked: rail.model.renew()
        }
        RowLayout {
            objectName: "brandRow"
            visible: !rail.model.isMember
            Layout.margins: 16
            spacing: 8
            Icon { name: "bolt"; color: App.theme.primary }
            Label { textFormat: Text.PlainText; text: "Korvanta"; font.pixelSize: 16; font.weight: Font.Bold; color: App.theme.primary }
        }
    }
}
