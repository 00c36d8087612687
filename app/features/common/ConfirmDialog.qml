import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvanta

// A modal question with a cancel and a confirm button; `accepted()` only on confirm.
// objectNames: the dialog's own, plus <objectName>-confirm and <objectName>-cancel.
Dialog {
    id: dialog
    property alias text: body.text
    property string confirmText: "确定"
    property string cancelText: "取消"
    property bool destructive: false
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    // The same raised surface as the sheets, so the dialog reads as part of the theme.
    Material.background: App.theme.surfaceContainerHigh
    contentItem: Label {
        id: body
        wrapMode: Text.Wrap
        color: App.theme.onSurfaceVariant
    }
    footer: DialogButtonBox {
        Button {
            objectName: dialog.objectName + "-cancel"
            text: dialog.cancelText
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: dialog.objectName + "-confirm"
            text: dialog.confirmText
            flat: true
            Material.foreground: dialog.destructive ? App.theme.error : App.theme.primary
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
