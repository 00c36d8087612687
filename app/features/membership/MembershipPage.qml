import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvanta

// The account's membership: status card, notice, renew and upgrade actions and the
// comparison of the paid tiers. Opened on top of the current screen.
PageScaffold {
    id: page
    objectName: "membershipPage"
    property string renew: App.router.queryParameter("renew")
    title: vm.title
    showBack: true
    onBackRequested: App.router.pop()

    MembershipViewModel {
        id: vm
        renew: page.renew
    }

    readonly property var card: vm.card
    readonly property color tierColor: vm.signedIn ? card.color : App.theme.outline

    actions: [
        IconButton {
            objectName: "membershipRefresh"
            iconName: "refresh"
            tip: qsTr("刷新")
            onClicked: vm.refresh()
        }
    ]

    Flickable {
        id: flick
        visible: vm.signedIn
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(860, flick.width - 40)
            x: (flick.width - width) / 2
            y: 8
            spacing: 16

            // Status card.
            Rectangle {
                objectName: "membershipStatusCard"
                Layout.fillWidth: true
                implicitHeight: statusRow.implicitHeight + 40
                radius: 16
                color: App.alpha(page.tierColor, App.theme.dark ? 0.18 : 0.10)
                border.color: App.alpha(page.tierColor, 0.45)
                border.width: 1

                RowLayout {
                    id: statusRow
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 20

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: 56; height: 56; radius: 28
                        color: App.alpha(page.tierColor, 0.22)
                        Icon {
                            anchors.centerIn: parent
                            name: page.card.member ? "workspace_premium" : "lock"
                            size: 32
                            color: page.tierColor
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        RowLayout {
                            spacing: 8
                            Label {
                                textFormat: Text.PlainText
                                objectName: "membershipHeadline"
                                text: page.card.headline || ""
                                font.pixelSize: 22
                                font.weight: Font.Bold
                                color: page.tierColor
                            }
                            Rectangle {
                                objectName: "membershipAdminTag"
                                visible: page.card.admin === true
                                radius: 6
                                color: App.theme.tertiaryContainer
                                implicitWidth: adminLabel.implicitWidth + 12
                                implicitHeight: adminLabel.implicitHeight + 4
                                Label {
                                    textFormat: Text.PlainText
                                    id: adminLabel
                                    anchors.centerIn: parent
                                    text: qsTr("管理员")
                                    font.pixelSize: 11
                                    color: App.theme.onTertiaryContainer
                                }
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "membershipValidity"
                            text: page.card.validity || ""
                            color: App.theme.onSurfaceVariant
                        }
                        ColumnLayout {
                            objectName: "membershipDays"
                            visible: page.card.showDays === true
                            Layout.fillWidth: true
                            Layout.maximumWidth: 360
                            Layout.topMargin: 4
                            spacing: 4
                            RowLayout {
                                Layout.fillWidth: true
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "membershipDaysText"
                                    text: page.card.daysText || ""
                                    color: App.theme.onSurface
                                    font.pixelSize: 13
                                    Layout.fillWidth: true
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "membershipDaysPercent"
                                    text: page.card.daysPercent || ""
                                    color: App.theme.onSurfaceVariant
                                    font.pixelSize: 13
                                }
                            }
                            ProgressBar {
                                objectName: "membershipDaysBar"
                                Layout.fillWidth: true
                                from: 0; to: 1
                                value: page.card.daysProgress || 0
                                Material.accent: page.tierColor
                            }
                        }
                    }

                    // Traffic summary.
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop | Qt.AlignRight
                        spacing: 4
                        RowLayout {
                            visible: page.card.unlimited === true
                            spacing: 6
                            Layout.alignment: Qt.AlignRight
                            Icon { name: "all_inclusive"; size: 22; color: page.tierColor }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "membershipUnlimited"
                                text: qsTr("不限流量")
                                color: page.tierColor
                                font.pixelSize: 15
                                font.weight: Font.Medium
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            visible: page.card.unlimited === false
                            text: qsTr("流量")
                            color: App.theme.onSurfaceVariant
                            font.pixelSize: 12
                            Layout.alignment: Qt.AlignRight
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "membershipQuota"
                            visible: page.card.unlimited === false
                            text: page.card.quotaText || ""
                            font.pixelSize: 17
                            font.weight: Font.Bold
                            color: page.card.quotaExhausted ? App.theme.error : page.tierColor
                            Layout.alignment: Qt.AlignRight
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "membershipQuotaPercent"
                            visible: page.card.unlimited === false
                            text: page.card.quotaPercent || ""
                            color: App.theme.onSurfaceVariant
                            font.pixelSize: 12
                            Layout.alignment: Qt.AlignRight
                        }
                    }
                }
            }

            // The one notice, in the error colour.
            Rectangle {
                objectName: "membershipNotice"
                visible: (page.card.notice || "") !== ""
                Layout.fillWidth: true
                implicitHeight: noticeRow.implicitHeight + 24
                radius: 12
                color: App.alpha(App.theme.error, 0.10)
                RowLayout {
                    id: noticeRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Icon { name: page.card.noticeIcon || "warning"; size: 22; color: App.theme.error }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "membershipNoticeText"
                        text: page.card.notice || ""
                        color: App.theme.error
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }

            // Action bar.
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Button {
                    objectName: "membershipRenew"
                    text: page.card.mainAction || ""
                    highlighted: true
                    Material.accent: page.tierColor
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    onClicked: vm.renewOwnTier()
                }
                Button {
                    objectName: "membershipUpgrade"
                    visible: page.card.showUpgrade === true
                    text: qsTr("升级铂金")
                    highlighted: true
                    Material.accent: vm.platinumColor
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    onClicked: vm.upgradeToPlatinum()
                }
            }

            // Tier comparison.
            Rectangle {
                objectName: "membershipComparison"
                Layout.fillWidth: true
                Layout.minimumHeight: Math.max(comparison.implicitHeight + 32,
                                               flick.height - y - 24)
                implicitHeight: comparison.implicitHeight + 32
                radius: 16
                color: "transparent"
                border.color: App.theme.outlineVariant
                border.width: 1

                ColumnLayout {
                    id: comparison
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 0
                    RowLayout {
                        spacing: 8
                        Layout.bottomMargin: 12
                        Icon { name: "compare_arrows"; size: 22; color: App.theme.primary }
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("等级对比")
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            color: App.theme.onSurface
                        }
                    }
                    MembershipCompareRow {
                        Layout.fillWidth: true
                        header: true
                        label: qsTr("权益")
                        bronze: qsTr("青铜")
                        platinum: qsTr("铂金")
                        bronzeColor: vm.bronzeColor
                        platinumColor: vm.platinumColor
                    }
                    Repeater {
                        model: vm.comparison
                        MembershipCompareRow {
                            required property var modelData
                            Layout.fillWidth: true
                            label: modelData.label
                            bronze: modelData.bronze
                            platinum: modelData.platinum
                            bronzeColor: App.theme.onSurface
                            platinumColor: vm.platinumColor
                        }
                    }
                }
            }
        }
    }
}
