import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvanta

// Edits one setting as text. "保存" hands the text to `save`, which stores it and returns
// an empty string, or returns why it was refused; the reason then shows under the field
// and the dialog stays open. objectNames: the dialog's own, plus -field, -error, -confirm
// and -cancel.
Dialog {
    id: dialog
    property string hint
    property string placeholder
    property int inputHints: Qt.ImhNone
    // function(text) -> string: the refusal, empty once stored.
    property var save
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (Overlay.overlay ? Overlay.overlay.width : 468) - 48)
    Material.background: App.theme.surfaceContainerHigh

    // Opens with `text` in the field and no error.
    function openWith(text) {
        field.text = text
        errorLabel.text = ""
        open()
        field.forceActiveFocus()
        field.selectAll()
    }

    function submit() {
        const refusal = dialog.save(field.text)
        errorLabel.text = refusal
        if (refusal === "")
            dialog.close()
    }

    contentItem: ColumnLayout {
        spacing: 6
        Label {
            textFormat: Text.PlainText
            visible: dialog.hint !== ""
            text: dialog.hint
            color: App.theme.onSurfaceVariant
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TextField {
            id: field
            objectName: dialog.objectName + "-field"
            placeholderText: dialog.placeholder
            inputMethodHints: dialog.inputHints
            selectByMouse: true
            Layout.fillWidth: true
            onAccepted: dialog.submit()
            onTextEdited: errorLabel.text = ""
        }
        Label {
            id: errorLabel
            objectName: dialog.objectName + "-error"
            textFormat: Text.PlainText
            visible: text !== ""
            color: App.theme.error
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: dialog.objectName + "-cancel"
            text: qsTr("取消")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: dialog.objectName + "-confirm"
            text: qsTr("保存")
            flat: true
            Material.foreground: App.theme.primary
            onClicked: dialog.submit()
        }
    }
}
