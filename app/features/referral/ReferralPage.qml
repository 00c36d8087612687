import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The referral programme: code and link, the figures and the rewards; the two columns
// stand side by side (5 : 4) in windows from 900 px wide, else one above the other.
PageScaffold {
    id: page
    objectName: "referralPage"
    title: qsTr("推荐有奖")

    ReferralViewModel { id: vm }
    Component.onCompleted: vm.start()

    RefreshableListView {
        id: list
        objectName: "referralList"
        anchors.fill: parent
        model: 1
        refreshing: vm.refreshing
        onRefreshRequested: vm.refresh()

        delegate: Item {
            id: columns
            objectName: "referralColumns"
            readonly property bool sideBySide: page.Window.width >= 900
            readonly property real gap: 16
            readonly property real available: Math.min(list.width - 32, 1100)
            width: list.width
            implicitHeight: (sideBySide ? Math.max(left.height, right.height)
                                        : left.height + gap + right.height) + 24

            ColumnLayout {
                id: left
                objectName: "referralLeftColumn"
                x: (list.width - columns.available) / 2
                y: 8
                width: columns.sideBySide ? (columns.available - columns.gap) * 5 / 9
                                          : columns.available
                spacing: 12

                // Header: invitation line, share and rules.
                AppCard {
                    objectName: "referralHeader"
                    color: App.theme.primaryContainer
                    Layout.fillWidth: true
                    implicitHeight: header.implicitHeight + 40
                    ColumnLayout {
                        id: header
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                        spacing: 8
                        Row {
                            spacing: 8
                            Icon { name: "card_giftcard"; size: 26; color: App.theme.onPrimaryContainer }
                            Label {
                                textFormat: Text.PlainText
                                text: qsTr("邀请好友 双方共赢")
                                font.pixelSize: 20
                                font.weight: Font.Bold
                                color: App.theme.onPrimaryContainer
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("邀请好友使用，可获得对方充值金额 20% 时长奖励")
                            font.pixelSize: 14
                            color: App.theme.onPrimaryContainer
                            opacity: 0.85
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Flow {
                            spacing: 8
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            Button {
                                id: shareButton
                                objectName: "referralShare"
                                highlighted: true
                                text: qsTr("推荐给好友")
                                contentItem: Row {
                                    spacing: 6
                                    Icon {
                                        name: "share"
                                        size: 18
                                        color: App.theme.onPrimary
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        text: shareButton.text
                                        color: App.theme.onPrimary
                                        font.weight: Font.Medium
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                                onClicked: vm.shareLink()
                            }
                            Button {
                                objectName: "referralRulesLink"
                                flat: true
                                text: qsTr("详细规则 >")
                                onClicked: rulesSheet.open()
                            }
                        }
                    }
                }

                // The figures.
                RowLayout {
                    objectName: "referralStats"
                    spacing: 8
                    Layout.fillWidth: true
                    ReferralStatCard {
                        caption: qsTr("成功推荐人数"); value: vm.successCount; unit: qsTr("人")
                        valueName: "referralSuccessCount"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                    }
                    ReferralStatCard {
                        caption: qsTr("累计获得时长"); value: vm.hoursAwarded; unit: qsTr("小时")
                        valueName: "referralHoursAwarded"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                    }
                    ReferralStatCard {
                        caption: qsTr("累计白嫖金额"); value: vm.freeRiderAmount; unit: qsTr("元")
                        valueName: "referralFreeRider"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                    }
                }

                // The code and its copy button.
                AppCard {
                    objectName: "referralShareRow"
                    Layout.fillWidth: true
                    implicitHeight: 72
                    RowLayout {
                        anchors { fill: parent; leftMargin: 16; rightMargin: 12 }
                        spacing: 12
                        Icon { name: "fingerprint"; size: 28; color: App.theme.primary }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label {
                                textFormat: Text.PlainText
                                text: qsTr("我的推荐码")
                                font.pixelSize: 12
                                color: App.theme.onSurfaceVariant
                            }
                            Label {
                                objectName: "referralCode"
                                text: vm.referralCode
                                textFormat: Text.PlainText
                                font.pixelSize: 18
                                font.weight: Font.Bold
                                font.letterSpacing: 1
                                color: App.theme.onSurface
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                        Button {
                            id: copyButton
                            objectName: "referralCopyCode"
                            flat: true
                            enabled: vm.canCopyCode
                            text: qsTr("复制")
                            background: Rectangle {
                                implicitHeight: 40
                                radius: 20
                                color: copyButton.down ? App.alpha(App.theme.primary, 0.12) : "transparent"
                                border.color: copyButton.enabled ? App.theme.outline : App.theme.outlineVariant
                            }
                            contentItem: Row {
                                spacing: 6
                                leftPadding: 6
                                rightPadding: 6
                                opacity: copyButton.enabled ? 1 : 0.38
                                Icon {
                                    name: "content_copy"
                                    size: 18
                                    color: App.theme.primary
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    text: copyButton.text
                                    color: App.theme.primary
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            onClicked: vm.copyCode()
                        }
                    }
                }
            }

            // The rewards.
            AppCard {
                id: right
                objectName: "referralRightColumn"
                x: columns.sideBySide ? left.x + left.width + columns.gap : left.x
                y: columns.sideBySide ? left.y : left.y + left.height + columns.gap
                width: columns.sideBySide ? columns.available - left.width - columns.gap
                                          : columns.available
                height: rewards.implicitHeight + 32
                ColumnLayout {
                    id: rewards
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                    spacing: 14
                    Row {
                        spacing: 8
                        Icon { name: "history"; size: 22; color: App.theme.primary }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("我的奖励")
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            color: App.theme.onSurface
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    ColumnLayout {
                        objectName: "referralRewardsEmpty"
                        visible: vm.rewards.length === 0
                        spacing: 8
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        Layout.bottomMargin: 12
                        Icon {
                            name: "redeem"
                            size: 44
                            color: App.theme.outline
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("暂无奖励记录，快去推荐好友吧")
                            color: App.theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            Layout.fillWidth: true
                        }
                    }
                    Repeater {
                        model: vm.rewards
                        ReferralRewardRow {
                            objectName: "referralReward" + index
                            reward: modelData
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    ReferralRulesSheet { id: rulesSheet }
}
