import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The form of a new subscription. "添加" with a blank address does nothing.
Dialog {
    id: dialog
    signal submitted(string name, string url, string userAgent)
    title: qsTr("添加订阅")
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, (parent ? parent.width : 460) - 48)

    function openEmpty() {
        nameField.text = ""
        urlField.text = ""
        agentField.text = "Korvanta/1.0"
        open()
    }

    contentItem: ColumnLayout {
        spacing: 4
        Label { textFormat: Text.PlainText; text: qsTr("订阅名称（可选）"); color: App.theme.onSurfaceVariant; font.pixelSize: 12 }
        TextField {
            id: nameField
            objectName: "subscriptionsAddName"
            Layout.fillWidth: true
        }
        Label { textFormat: Text.PlainText; text: qsTr("订阅链接"); color: App.theme.onSurfaceVariant; font.pixelSize: 12; Layout.topMargin: 6 }
        TextField {
            id: urlField
            objectName: "subscriptionsAddUrl"
            placeholderText: "https://..."
            Layout.fillWidth: true
        }
        Label { textFormat: Text.PlainText; text: "User-Agent"; color: App.theme.onSurfaceVariant; font.pixelSize: 12; Layout.topMargin: 6 }
        TextField {
            id: agentField
            objectName: "subscriptionsAddAgent"
            text: "Korvanta/1.0"
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "subscriptionsAddCancel"
            text: qsTr("取消")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "subscriptionsAddConfirm"
            text: qsTr("添加")
            flat: true
            onClicked: {
                if (urlField.text.trim() === "")
                    return
                dialog.submitted(nameField.text, urlField.text, agentField.text)
                dialog.close()
            }
        }
    }
}
