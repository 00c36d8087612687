import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// One node: protocol icon, remark and address, fastest and latency badges, and a menu to
// measure, share (as a QR code) or delete it. A tap selects it.
ItemDelegate {
    id: row
    property var node
    property ServersViewModel viewModel
    property bool compact: false
    objectName: "serversNode-" + node.remark
    implicitHeight: compact ? 52 : 64
    highlighted: node.selected
    background: Rectangle {
        radius: 12
        color: row.node.selected ? App.alpha(App.theme.primary, 0.12)
                                 : row.hovered ? App.alpha(App.theme.onSurface, 0.05) : "transparent"
        border.color: row.node.selected ? App.alpha(App.theme.primary, 0.5) : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            width: row.compact ? 32 : 40
            height: width
            radius: width / 2
            color: App.alpha(App.theme.primary, 0.12)
            Icon {
                anchors.centerIn: parent
                name: row.node.icon
                size: row.compact ? 18 : 22
                color: App.theme.primary
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: row.node.remark
                font.pixelSize: row.compact ? 14 : 15
                font.weight: row.node.selected ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                text: row.node.address
                font.pixelSize: 12
                color: App.theme.onSurfaceVariant
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Rectangle {
            objectName: "serversFastestBadge"
            visible: row.node.fastest
            radius: 10
            color: App.alpha(App.theme.primary, 0.15)
            implicitWidth: fastestRow.implicitWidth + 12
            implicitHeight: 22
            Row {
                id: fastestRow
                anchors.centerIn: parent
                spacing: 2
                Icon { name: "bolt"; size: 14; color: App.theme.primary }
                Label { textFormat: Text.PlainText; text: qsTr("最快"); font.pixelSize: 12; color: App.theme.primary }
            }
        }
        Item {
            implicitWidth: 64
            implicitHeight: 22
            Rectangle {
                visible: row.node.latencyText !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                radius: 10
                width: latency.implicitWidth + 14
                height: 22
                color: App.alpha(row.node.latencyColor || "#000000", 0.15)
                Label {
                    textFormat: Text.PlainText
                    id: latency
                    objectName: "serversLatency"
                    anchors.centerIn: parent
                    text: row.node.latencyText
                    color: row.node.latencyColor || App.theme.onSurface
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
            }
        }
        IconButton {
            objectName: "serversNodeMenu-" + row.node.remark
            iconName: "more_vert"
            onClicked: menu.open()
            // The chosen entry runs once the menu has closed: its result rebuilds the list,
            // and a row (with its menu) must not go away while the menu is still closing.
            Menu {
                id: menu
                property string pending
                y: parent.height
                MenuItem {
                    objectName: "serversNodePing"
                    text: qsTr("测速")
                    onTriggered: menu.pending = "ping"
                }
                MenuItem {
                    objectName: "serversNodeShare"
                    text: qsTr("分享二维码")
                    enabled: row.node.shareable === true
                    onTriggered: menu.pending = "share"
                }
                MenuItem {
                    objectName: "serversNodeDelete"
                    text: qsTr("删除")
                    onTriggered: menu.pending = "delete"
                }
                onClosed: {
                    const action = pending
                    pending = ""
                    if (action === "ping")
                        row.viewModel.pingNode(row.node.id)
                    else if (action === "share")
                        row.viewModel.shareNode(row.node.id)
                    else if (action === "delete")
                        row.viewModel.deleteNode(row.node.id)
                }
            }
        }
    }
    onClicked: viewModel.selectNode(node.id)
}
