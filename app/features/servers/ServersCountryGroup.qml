import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// One country of the chosen continent: a header that opens or closes it, and its nodes.
Column {
    id: group
    property var entry
    property ServersViewModel viewModel
    readonly property bool open: viewModel.expandedKeys.indexOf(group.entry.key) >= 0
    spacing: 4

    ItemDelegate {
        id: header
        objectName: "serversGroup-" + group.entry.key
        width: group.width
        implicitHeight: 56
        background: Rectangle {
            radius: 12
            color: header.hovered ? App.alpha(App.theme.onSurface, 0.05) : App.theme.surfaceContainer
        }
        contentItem: RowLayout {
            spacing: 12
            Icon { name: "flag"; color: App.theme.primary }
            Label {
                textFormat: Text.PlainText
                objectName: "serversGroupName"
                text: group.entry.name
                font.pixelSize: 15
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                text: group.entry.count
                font.pixelSize: 12
                color: App.theme.onSurfaceVariant
            }
            Icon {
                objectName: "serversGroupArrow"
                name: "expand_more"
                rotation: group.open ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 180 } }
            }
        }
        onClicked: group.viewModel.toggleGroup(group.entry.key)
    }

    Repeater {
        model: group.open ? group.entry.nodes : []
        delegate: ServersNodeRow {
            x: 16
            width: group.width - 16
            compact: true
            node: modelData
            viewModel: group.viewModel
        }
    }
}
