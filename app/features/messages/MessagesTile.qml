import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// One inbox message: accent bar and icon by severity, title and time, a two-line preview.
// Unread messages are tinted and their title is bold.
ItemDelegate {
    id: tile
    property var message: ({})
    readonly property bool unread: !message.read
    readonly property color accent: message.severity === "warn" ? "#F57C00"
                                  : message.severity === "critical" ? App.theme.error
                                  : App.theme.primary
    objectName: "messagesTile-" + message.id
    leftPadding: 20
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    implicitHeight: Math.max(76, content.implicitHeight + topPadding + bottomPadding)

    background: Rectangle {
        radius: 12
        color: tile.unread ? App.alpha(App.theme.primary, App.theme.dark ? 0.14 : 0.07)
                           : App.theme.surfaceContainer
        border.width: tile.hovered ? 1 : 0
        border.color: App.theme.outlineVariant
        clip: true
        Rectangle {
            objectName: tile.objectName + "-bar"
            width: 4
            radius: 2
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 8; leftMargin: 6 }
            color: tile.unread ? tile.accent : App.theme.outlineVariant
        }
    }

    contentItem: RowLayout {
        id: content
        spacing: 14
        Rectangle {
            width: 40; height: 40; radius: 20
            color: App.alpha(tile.accent, 0.12)
            Layout.alignment: Qt.AlignTop
            Icon {
                anchors.centerIn: parent
                name: tile.message.icon || "mail"
                size: 22
                color: tile.accent
            }
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Label {
                    objectName: tile.objectName + "-title"
                    text: tile.message.title || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: tile.unread ? Font.Bold : Font.Medium
                    color: App.theme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: tile.objectName + "-time"
                    text: tile.message.time || ""
                    font.pixelSize: 12
                    color: App.theme.onSurfaceVariant
                }
            }
            Label {
                objectName: tile.objectName + "-preview"
                text: tile.message.preview || ""
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: App.theme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                visible: text !== ""
                Layout.fillWidth: true
            }
        }
    }
}
