import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvanta

// A modal question with a cancel and a confirm button; `accepted()` only on confirm.
// Without a cancelText it is a notice with the one button. The text is plain text.
// objectNames: the dialog's own, plus <objectName>-confirm and <objectName>-cancel.
Dialog {
    id: dialog
    property alias text: body.text
    property string confirmText: qsTr("确定")
    property string cancelText: qsTr("取消")
    property bool destructive: false
    modal: true
    anchors.centerIn: Overlay.overlay
    // Sized by the window it is centred in, like the overlay it sits on.
    width: Math.min(420, (Overlay.overlay ? Overlay.overlay.width : 468) - 48)
    // The same raised surface as the sheets, so the dialog reads as part of the theme.
    Material.background: App.theme.surfaceContainerHigh
    // A long text (the missing-core help) scrolls inside the dialog rather than pushing
    // the buttons off a short window. The text's height feeds the scroller's content
    // size only, never the dialog's width, so sizing settles in one pass.
    contentItem: Flickable {
        id: scroller
        readonly property real maximumHeight:
            Math.max(120, (Overlay.overlay ? Overlay.overlay.height : 675) * 0.55)
        implicitHeight: Math.min(body.implicitHeight, maximumHeight)
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn
                                                             : ScrollBar.AlwaysOff
        }
        Label {
            id: body
            objectName: dialog.objectName + "-text"
            // From the dialog's fixed width, not the scroller's laid-out one: the text's
            // height then never waits on the dialog's own layout.
            width: dialog.width - dialog.leftPadding - dialog.rightPadding
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: App.theme.onSurfaceVariant
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: dialog.objectName + "-cancel"
            visible: dialog.cancelText !== ""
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
