import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The full message: severity icon and title, time, author, body; copy and acknowledge.
BottomSheet {
    id: sheet
    objectName: "messagesDetailSheet"
    property var message: ({})
    signal copyRequested()
    readonly property color accent: message.severity === "warn" ? "#F57C00"
                                  : message.severity === "critical" ? App.theme.error
                                  : App.theme.primary

    RowLayout {
        width: parent.width - 40
        spacing: 12
        Icon {
            name: sheet.message.icon || "campaign"
            size: 28
            color: sheet.accent
            Layout.alignment: Qt.AlignTop
        }
        Label {
            objectName: "messagesDetailTitle"
            text: sheet.message.title || ""
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Medium
            color: App.theme.onSurface
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        IconButton {
            objectName: "messagesDetailClose"
            iconName: "close"
            tip: qsTr("关闭")
            Layout.alignment: Qt.AlignTop
            onClicked: sheet.close()
        }
    }
    Label {
        textFormat: Text.PlainText
        objectName: "messagesDetailTime"
        text: sheet.message.time || ""
        font.pixelSize: 12
        color: App.theme.onSurfaceVariant
    }
    Label {
        objectName: "messagesDetailAuthor"
        visible: (sheet.message.author || "") !== ""
        text: qsTr("发布者：%1").arg(sheet.message.author || "")
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: App.theme.onSurfaceVariant
    }
    Rectangle {
        width: parent.width - 40
        height: 1
        color: App.theme.outlineVariant
    }
    Label {
        objectName: "messagesDetailBody"
        width: parent.width - 40
        text: sheet.message.body || ""
        font.pixelSize: 15
        lineHeight: 1.3
        color: App.theme.onSurface
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    RowLayout {
        width: parent.width - 40
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "messagesDetailCopy"
            flat: true
            text: qsTr("复制")
            onClicked: sheet.copyRequested()
        }
        Button {
            objectName: "messagesDetailAck"
            highlighted: true
            contentItem: Row {
                spacing: 6
                Icon {
                    name: "check"
                    size: 18
                    color: App.theme.onPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("我已知晓")
                    color: App.theme.onPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onClicked: sheet.close()
        }
    }
}
