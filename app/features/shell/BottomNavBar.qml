import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The narrow layout's navigation bar with the six items.
Rectangle {
    id: bar
    objectName: "bottomBar"
    property MainShellViewModel model
    property int currentIndex: 0
    implicitHeight: 72
    color: App.theme.surfaceContainer

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: NavItems.items
            delegate: AbstractButton {
                id: item
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.currentIndex
                objectName: "bottom-" + modelData.name
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentItem: Column {
                    spacing: 4
                    topPadding: 10
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56; height: 30; radius: 15
                        color: item.selected ? App.theme.secondaryContainer : "transparent"
                        Icon {
                            objectName: "bottomIcon-" + item.modelData.name
                            anchors.centerIn: parent
                            name: item.selected ? item.modelData.selectedIcon : item.modelData.icon
                            outlined: !item.selected
                            color: item.selected ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant
                        }
                        UnreadBadge {
                            visible: item.modelData.name === "messages" && text !== ""
                            text: item.modelData.name === "messages" ? bar.model.unreadBadge : ""
                            anchors { right: parent.right; top: parent.top; rightMargin: 2; topMargin: -4 }
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: item.modelData.label
                        font.pixelSize: 12
                        font.weight: item.selected ? Font.DemiBold : Font.Normal
                        color: item.selected ? App.theme.onSurface : App.theme.onSurfaceVariant
                    }
                }
                onClicked: bar.model.select(index)
            }
        }
    }
}
