import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvanta

// The subscriptions the user added by hand: add, refresh and delete, and the account's
// own subscription in a sheet.
PageScaffold {
    id: page
    objectName: "subscriptionsPage"
    title: qsTr("订阅管理")

    SubscriptionsViewModel { id: vm }

    actions: [
        IconButton {
            objectName: "subscriptionsImport"
            iconName: "qr_code_scanner"
            tip: qsTr("导入")
            onClicked: importMenu.open()
            // The chosen entry runs once the menu has closed, so a file dialog or the
            // import's notice does not meet a menu still on screen.
            Menu {
                id: importMenu
                property string pending
                y: parent.height
                // As wide as its longest entry, in whichever language.
                width: {
                    let widest = 0
                    for (let i = 0; i < count; ++i)
                        widest = Math.max(widest, itemAt(i).implicitWidth)
                    return Math.max(implicitWidth, widest + leftPadding + rightPadding)
                }
                MenuItem {
                    objectName: "subscriptionsPaste"
                    text: qsTr("从剪贴板导入链接")
                    onTriggered: importMenu.pending = "paste"
                }
                MenuItem {
                    objectName: "subscriptionsScanClipboard"
                    text: qsTr("识别剪贴板中的二维码")
                    onTriggered: importMenu.pending = "clipboardImage"
                }
                MenuItem {
                    objectName: "subscriptionsScanFile"
                    text: qsTr("从图片识别二维码…")
                    onTriggered: importMenu.pending = "file"
                }
                onClosed: {
                    const action = pending
                    pending = ""
                    if (action === "paste")
                        vm.pasteFromClipboard()
                    else if (action === "clipboardImage")
                        vm.scanClipboardImage()
                    else if (action === "file")
                        imageDialog.open()
                }
            }
        },
        IconButton {
            objectName: "subscriptionsMine"
            visible: vm.signedIn
            iconName: "qr_code_2"
            tip: qsTr("我的订阅")
            onClicked: mySheet.open()
        }
    ]

    ListView {
        id: cards
        objectName: "subscriptionsList"
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 4
        spacing: 12
        clip: true
        visible: count > 0
        model: vm.subscriptions
        footer: Item { width: 1; height: 72 }
        ScrollBar.vertical: ScrollBar {}
        delegate: AppCard {
            id: card
            required property var modelData
            objectName: "subscriptionCard-" + modelData.name
            width: cards.width
            implicitHeight: cardColumn.implicitHeight + 28
            ColumnLayout {
                id: cardColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
                spacing: 6
                RowLayout {
                    spacing: 8
                    Icon { name: "rss_feed"; color: App.theme.primary; size: 22 }
                    Label {
                        textFormat: Text.PlainText
                        text: card.modelData.name
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "subscriptionRefresh-" + card.modelData.name
                        text: qsTr("刷新")
                        icon.source: ""
                        flat: true
                        leftPadding: 8
                        contentItem: Row {
                            spacing: 4
                            Icon { name: "refresh"; size: 18; color: App.theme.primary; anchors.verticalCenter: parent.verticalCenter }
                            Label { textFormat: Text.PlainText; text: qsTr("刷新"); color: App.theme.primary; anchors.verticalCenter: parent.verticalCenter }
                        }
                        onClicked: vm.refresh(card.modelData.id)
                    }
                    Button {
                        objectName: "subscriptionDelete-" + card.modelData.name
                        text: qsTr("删除")
                        flat: true
                        leftPadding: 8
                        contentItem: Row {
                            spacing: 4
                            Icon { name: "delete"; size: 18; color: App.theme.error; anchors.verticalCenter: parent.verticalCenter }
                            Label { textFormat: Text.PlainText; text: qsTr("删除"); color: App.theme.error; anchors.verticalCenter: parent.verticalCenter }
                        }
                        onClicked: {
                            deleteDialog.targetId = card.modelData.id
                            deleteDialog.text = qsTr("删除 \"%1\" 及其下所有节点？").arg(card.modelData.name)
                            deleteDialog.open()
                        }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "subscriptionUrl-" + card.modelData.name
                    text: card.modelData.shownUrl
                    color: App.theme.onSurfaceVariant
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Row {
                    spacing: 12
                    Label {
                        textFormat: Text.PlainText
                        objectName: "subscriptionCount-" + card.modelData.name
                        text: card.modelData.countText
                        font.pixelSize: 11
                        color: App.theme.onSurfaceVariant
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: text !== ""
                        text: card.modelData.updatedText
                        font.pixelSize: 11
                        color: App.theme.onSurfaceVariant
                    }
                }
            }
        }
    }

    Label {
        textFormat: Text.PlainText
        objectName: "subscriptionsEmpty"
        visible: cards.count === 0
        anchors.centerIn: parent
        text: qsTr("暂无订阅，点击右下角添加")
        color: App.theme.onSurfaceVariant
        font.pixelSize: 15
    }

    FileDialog {
        id: imageDialog
        objectName: "subscriptionsImageDialog"
        title: qsTr("选择含有二维码的图片")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"), qsTr("所有文件 (*)")]
        onAccepted: vm.scanImageFile(selectedFile)
    }

    RoundButton {
        objectName: "subscriptionsAdd"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: 56; height: 56
        radius: 16
        highlighted: true
        contentItem: Icon { name: "add"; color: App.theme.onPrimary; size: 26 }
        ToolTip.visible: hovered
        ToolTip.text: qsTr("添加订阅")
        onClicked: addDialog.openEmpty()
    }

    SubscriptionsAddDialog {
        id: addDialog
        objectName: "subscriptionsAddDialog"
        onSubmitted: (name, url, userAgent) => vm.add(name, url, userAgent)
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "subscriptionsDeleteDialog"
        property string targetId
        title: qsTr("确认删除")
        confirmText: qsTr("删除")
        destructive: true
        onAccepted: vm.remove(targetId)
    }

    MySubscriptionSheet {
        id: mySheet
        objectName: "mySubscriptionSheet"
    }
}
