import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The inbox: pull to refresh, pages loaded while scrolling, a detail sheet per message.
PageScaffold {
    id: page
    objectName: "messagesPage"
    title: qsTr("消息中心")

    MessagesViewModel { id: vm }
    Component.onCompleted: vm.start()

    actions: [
        IconButton {
            objectName: "messagesMarkAll"
            iconName: "done_all"
            tip: qsTr("全部标记为已读")
            enabled: vm.hasUnread
            onClicked: vm.markAllRead()
        }
    ]

    RefreshableListView {
        id: list
        objectName: "messagesList"
        anchors.fill: parent
        topMargin: 8
        bottomMargin: 16
        spacing: 8
        model: vm.items
        refreshing: vm.refreshing
        onRefreshRequested: vm.refresh()
        // Next page once less than 200 px remain below the visible part.
        onContentYChanged: {
            if (count > 0 && contentHeight - (contentY - originY) - height < 200)
                vm.loadMore()
        }

        header: Item {
            width: list.width
            height: vm.showError || vm.showEmpty ? list.height - 24 : 0
            visible: height > 0

            ColumnLayout {
                objectName: "messagesError"
                visible: vm.showError
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 10
                Icon {
                    name: "cloud_off"
                    size: 56
                    color: App.theme.outline
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("加载失败")
                    font.pixelSize: 18
                    font.weight: Font.Medium
                    color: App.theme.onSurface
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    objectName: "messagesErrorText"
                    text: vm.errorText
                    font.pixelSize: 12
                    color: App.theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "messagesRetry"
                    flat: true
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: parent.down ? App.alpha(App.theme.primary, 0.12) : "transparent"
                        border.color: App.theme.outline
                    }
                    contentItem: Row {
                        spacing: 6
                        leftPadding: 8
                        rightPadding: 8
                        Icon {
                            name: "refresh"
                            size: 18
                            color: App.theme.primary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("重试")
                            color: App.theme.primary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: vm.refresh()
                }
            }

            EmptyState {
                objectName: "messagesEmpty"
                visible: vm.showEmpty
                anchors.centerIn: parent
                iconName: "inbox"
                title: qsTr("收件箱是空的")
                text: qsTr("系统公告和账号消息会出现在这里")
            }
        }

        delegate: MessagesTile {
            width: list.width - 32
            x: 16
            message: model.message
            onClicked: {
                vm.open(model.message.id)
                detailSheet.open()
            }
        }

        footer: Item {
            width: list.width
            height: vm.loading && list.count > 0 ? 56 : 0
            visible: height > 0
            BusyIndicator {
                objectName: "messagesLoadingMore"
                anchors.centerIn: parent
                width: 28; height: 28
                running: parent.visible
            }
        }
    }

    MessagesDetailSheet {
        id: detailSheet
        message: vm.detail
        onCopyRequested: vm.copyDetail()
    }
}
