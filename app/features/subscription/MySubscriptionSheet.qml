import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The account's own subscription link, ready to copy, with its state and traffic.
BottomSheet {
    id: sheet
    parent: Overlay.overlay

    MySubscriptionViewModel {
        id: vm
        shown: sheet.visible
    }

    readonly property real innerWidth: sheetWidth - 40

    Label {
        textFormat: Text.PlainText
        objectName: "mySubscriptionSignIn"
        visible: !vm.signedIn
        text: qsTr("请先登录")
        font.pixelSize: 16
    }

    Column {
        visible: vm.signedIn
        width: sheet.innerWidth
        spacing: 14

        Column {
            spacing: 2
            Label { textFormat: Text.PlainText; text: qsTr("我的订阅"); font.pixelSize: 22; font.weight: Font.Medium }
            Label {
                textFormat: Text.PlainText
                objectName: "mySubscriptionUser"
                text: vm.userName
                color: App.theme.onSurfaceVariant
            }
        }

        Rectangle {
            objectName: "mySubscriptionBanner"
            readonly property color tint: App.theme[vm.bannerColor] || App.theme.primary
            width: parent.width
            height: bannerRow.implicitHeight + 20
            radius: 12
            color: App.alpha(tint, 0.12)
            RowLayout {
                id: bannerRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                spacing: 10
                Icon { name: vm.bannerIcon; color: parent.parent.tint; size: 22 }
                Label {
                    textFormat: Text.PlainText
                    objectName: "mySubscriptionBannerText"
                    text: vm.bannerText
                    color: parent.parent.tint
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }

        Column {
            width: parent.width
            spacing: 6
            RowLayout {
                width: parent.width
                Label { textFormat: Text.PlainText; objectName: "mySubscriptionQuotaLabel"; text: vm.quotaLabel; color: App.theme.onSurfaceVariant }
                Item { Layout.fillWidth: true }
                Label { textFormat: Text.PlainText; objectName: "mySubscriptionQuotaValue"; text: vm.quotaValue; font.weight: Font.Medium }
            }
            Rectangle {
                objectName: "mySubscriptionQuotaBar"
                visible: vm.hasQuota
                width: parent.width
                height: 6
                radius: 3
                color: App.theme.surfaceVariant
                Rectangle {
                    width: parent.width * vm.quotaRatio
                    height: parent.height
                    radius: 3
                    color: vm.quotaUsedUp ? App.theme.error : App.theme.primary
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "mySubscriptionQuotaPercent"
                visible: vm.hasQuota
                text: vm.quotaPercent
                font.pixelSize: 12
                color: App.theme.onSurfaceVariant
            }
        }

        BusyIndicator {
            objectName: "mySubscriptionLoading"
            visible: vm.loading
            running: visible
            anchors.horizontalCenter: parent.horizontalCenter
        }

        Column {
            visible: !vm.loading && vm.errorText !== ""
            width: parent.width
            spacing: 8
            Label {
                textFormat: Text.PlainText
                objectName: "mySubscriptionError"
                text: vm.errorText
                color: App.theme.error
                wrapMode: Text.Wrap
                width: parent.width
            }
            Button {
                objectName: "mySubscriptionRetry"
                flat: true
                contentItem: Row {
                    spacing: 6
                    Icon { name: "refresh"; size: 18; color: App.theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Label { textFormat: Text.PlainText; text: qsTr("重试"); color: App.theme.primary; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.color: App.theme.outline
                }
                onClicked: vm.load()
            }
        }

        Column {
            visible: !vm.loading && vm.errorText === "" && vm.link !== ""
            width: parent.width
            spacing: 8
            Label { textFormat: Text.PlainText; text: qsTr("订阅链接"); color: App.theme.onSurfaceVariant; font.pixelSize: 12 }
            Rectangle {
                width: parent.width
                height: linkText.implicitHeight + 20
                radius: 10
                color: App.theme.surfaceContainer
                Label {
                    textFormat: Text.PlainText
                    id: linkText
                    objectName: "mySubscriptionLink"
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
                    text: vm.link
                    font.family: App.theme.monoFamily
                    font.pixelSize: 11
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
            Button {
                objectName: "mySubscriptionCopy"
                highlighted: true
                contentItem: Row {
                    spacing: 6
                    Icon { name: "content_copy"; size: 18; color: App.theme.onPrimary; anchors.verticalCenter: parent.verticalCenter }
                    Label { textFormat: Text.PlainText; text: qsTr("复制订阅链接"); color: App.theme.onPrimary; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: vm.copy()
            }
            Button {
                objectName: "mySubscriptionQr"
                flat: true
                contentItem: Row {
                    spacing: 6
                    Icon { name: "qr_code_2"; size: 18; color: App.theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Label { textFormat: Text.PlainText; text: qsTr("显示二维码"); color: App.theme.primary; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: qrSheet.show(qsTr("我的订阅"), vm.link, "korvanta-subscription")
            }
        }

        Label {
            textFormat: Text.PlainText
            width: parent.width
            text: qsTr("把上面的链接粘贴到支持 vless:// 的客户端即可连接。每个账号拥有独立的连接身份，管理员停用账号后该链接会立即失效。")
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: App.theme.onSurfaceVariant
        }
    }

    QrShareSheet { id: qrSheet }
}
