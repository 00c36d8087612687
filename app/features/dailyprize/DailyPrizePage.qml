import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The daily free membership draw: slot machine and claim button, the prize table, the
// user's statistics and the card of today's phase; pull to refresh.
PageScaffold {
    id: page
    objectName: "dailyPrizePage"
    title: qsTr("免费领会员")

    DailyPrizeViewModel { id: vm }
    Component.onCompleted: vm.start()

    RefreshableListView {
        id: list
        objectName: "dailyPrizeList"
        anchors.fill: parent
        model: 1
        refreshing: vm.refreshing
        onRefreshRequested: vm.refresh()

        delegate: Item {
            width: list.width
            implicitHeight: column.implicitHeight + 32

            ColumnLayout {
                id: column
                width: Math.min(list.width - 32, 720)
                x: (list.width - width) / 2
                y: 8
                spacing: 12

                // Banner: heading, slot machine, claim button.
                AppCard {
                    objectName: "dailyPrizeBanner"
                    color: App.theme.primaryContainer
                    Layout.fillWidth: true
                    implicitHeight: banner.implicitHeight + 40
                    ColumnLayout {
                        id: banner
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                        spacing: 8
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("每日免费抽奖 最高得 7 天")
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: App.theme.onPrimaryContainer
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("每天一次机会 领到就是赚到")
                            font.pixelSize: 14
                            color: App.theme.onPrimaryContainer
                            opacity: 0.8
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Row {
                            objectName: "dailyPrizeSlotMachine"
                            spacing: 12
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 12
                            Layout.bottomMargin: 12
                            DailyPrizeSlotCell {
                                labelName: "dailyPrizeCell0"
                                label: vm.smallCellLabel
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            DailyPrizeSlotCell {
                                labelName: "dailyPrizePrizeCell"
                                label: vm.largeCellLabel
                                prizeCell: true
                            }
                            DailyPrizeSlotCell {
                                labelName: "dailyPrizeCell2"
                                label: vm.smallCellLabel
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        Button {
                            id: claimButton
                            objectName: "dailyPrizeClaim"
                            text: vm.claimLabel
                            enabled: vm.claimEnabled
                            highlighted: true
                            Layout.preferredWidth: 260
                            Layout.preferredHeight: 52
                            Layout.alignment: Qt.AlignHCenter
                            contentItem: Item {
                              implicitWidth: claimRow.implicitWidth
                              implicitHeight: claimRow.implicitHeight
                              Row {
                                id: claimRow
                                spacing: 8
                                anchors.centerIn: parent
                                Item {
                                    width: 20; height: 20
                                    anchors.verticalCenter: parent.verticalCenter
                                    BusyIndicator {
                                        anchors.centerIn: parent
                                        width: 28; height: 28
                                        visible: vm.spinning
                                        running: visible
                                    }
                                    Icon {
                                        anchors.centerIn: parent
                                        visible: !vm.spinning
                                        name: "touch_app"
                                        size: 20
                                        color: claimButton.enabled ? App.theme.onPrimary : App.theme.onSurfaceVariant
                                    }
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    text: claimButton.text
                                    font.pixelSize: 16
                                    font.weight: Font.Medium
                                    color: claimButton.enabled ? App.theme.onPrimary : App.theme.onSurfaceVariant
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                              }
                            }
                            onClicked: vm.claim()
                        }
                    }
                }

                // The prize table.
                AppCard {
                    objectName: "dailyPrizeShowcase"
                    Layout.fillWidth: true
                    implicitHeight: showcase.implicitHeight + 32
                    ColumnLayout {
                        id: showcase
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                        spacing: 10
                        Row {
                            spacing: 6
                            Icon { name: "card_giftcard"; size: 20; color: App.theme.primary }
                            Label {
                                textFormat: Text.PlainText
                                text: qsTr("活动奖品")
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                color: App.theme.onSurface
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        RowLayout {
                            spacing: 8
                            Layout.fillWidth: true
                            Repeater {
                                model: vm.showcase
                                Rectangle {
                                    objectName: "dailyPrizeShowcase" + index
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    implicitHeight: 64
                                    radius: 10
                                    color: App.theme.surface
                                    border.color: App.theme.outlineVariant
                                    Column {
                                        anchors.centerIn: parent
                                        spacing: 4
                                        Label {
                                            textFormat: Text.PlainText
                                            text: modelData.label
                                            font.pixelSize: 16
                                            font.weight: Font.Bold
                                            color: App.theme.onSurface
                                            anchors.horizontalCenter: parent.horizontalCenter
                                        }
                                        Label {
                                            textFormat: Text.PlainText
                                            text: modelData.chance
                                            font.pixelSize: 12
                                            color: App.theme.onSurfaceVariant
                                            anchors.horizontalCenter: parent.horizontalCenter
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // The user's figures.
                AppCard {
                    objectName: "dailyPrizeStats"
                    Layout.fillWidth: true
                    implicitHeight: stats.implicitHeight + 32
                    Row {
                        id: stats
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                        DailyPrizeStat {
                            caption: qsTr("累计抽奖"); value: vm.totalDraws; unit: qsTr("次")
                            valueName: "dailyPrizeTotalDraws"
                            width: stats.width / 3
                        }
                        DailyPrizeStat {
                            caption: qsTr("累计获得"); value: vm.totalHoursEarned; unit: qsTr("小时")
                            valueName: "dailyPrizeTotalHours"
                            width: stats.width / 3
                        }
                        DailyPrizeStat {
                            caption: qsTr("今日连胜"); value: vm.streak; unit: qsTr("天")
                            valueName: "dailyPrizeStreak"
                            width: stats.width / 3
                        }
                    }
                }

                // Today's phase.
                AppCard {
                    objectName: "dailyPrizeRedeemedCard"
                    visible: vm.showRedeemed
                    opacity: vm.revealOpacity
                    color: App.theme.tertiaryContainer
                    Layout.fillWidth: true
                    implicitHeight: redeemed.implicitHeight + 40
                    ColumnLayout {
                        id: redeemed
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
                        spacing: 6
                        Icon {
                            name: "emoji_events"
                            size: 40
                            color: App.theme.onTertiaryContainer
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("恭喜获得")
                            font.pixelSize: 15
                            color: App.theme.onTertiaryContainer
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "dailyPrizeRedeemedLabel"
                            text: vm.redeemedLabel
                            font.pixelSize: 32
                            font.weight: Font.Bold
                            color: App.theme.onTertiaryContainer
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("已自动叠加到您的会员时长")
                            font.pixelSize: 13
                            color: App.theme.onTertiaryContainer
                            opacity: 0.8
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }
                }

                // Created when the phase turns to cooldown, so it starts from the seconds
                // known then and counts down on its own.
                Loader {
                    active: vm.showCooldown
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: AppCard {
                        id: cooldown
                        objectName: "dailyPrizeCooldownCard"
                        property int seconds: 0
                        Component.onCompleted: seconds = vm.secondsUntilNext
                        implicitHeight: 64
                        Timer {
                            interval: 1000
                            repeat: true
                            running: cooldown.seconds > 0
                            onTriggered: cooldown.seconds = Math.max(0, cooldown.seconds - 1)
                        }
                        Row {
                            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                            spacing: 10
                            Icon { name: "timer"; size: 24; color: App.theme.primary }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "dailyPrizeCooldownText"
                                text: vm.cooldownText(cooldown.seconds)
                                font.pixelSize: 15
                                color: App.theme.onSurface
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }

                AppCard {
                    objectName: "dailyPrizeExpiredCard"
                    visible: vm.showExpired
                    color: App.theme.errorContainer
                    Layout.fillWidth: true
                    implicitHeight: expiredText.implicitHeight + 36
                    Row {
                        anchors { left: parent.left; right: parent.right; margins: 20; verticalCenter: parent.verticalCenter }
                        spacing: 10
                        Icon { name: "schedule"; size: 24; color: App.theme.error }
                        Label {
                            textFormat: Text.PlainText
                            id: expiredText
                            text: qsTr("上次抽奖未在规定时间内确认, 请重新抽取")
                            width: parent.width - 34
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: App.theme.onSurface
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }

                Button {
                    objectName: "dailyPrizeRulesLink"
                    flat: true
                    text: qsTr("活动规则 >")
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: rulesSheet.open()
                }
            }
        }
    }

    DailyPrizeRulesSheet { id: rulesSheet }
}
