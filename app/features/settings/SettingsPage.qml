import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The user settings: switches, the backend family and theme pickers, the connection
// settings (with the connect mode and how nodes are measured), version, sign-out.
PageScaffold {
    id: page
    objectName: "settingsPage"
    title: qsTr("设置")

    SettingsViewModel {
        id: vm
        onCoreMissing: coreDialog.open()
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(720, parent.width - 40)
            x: (parent.width - width) / 2
            y: 8
            spacing: 16

            AppCard {
                width: parent.width
                height: general.implicitHeight + 16
                Column {
                    id: general
                    width: parent.width
                    y: 8
                    SettingsRow {
                        objectName: "settingsAutoConnect"
                        iconName: "autorenew"
                        text: qsTr("启动时自动连接")
                        subtitle: qsTr("应用启动时自动连接上次节点")
                        switchable: true
                        isOn: vm.autoConnect
                        onSwitched: on => vm.setAutoConnect(on)
                    }
                    SettingsRow {
                        objectName: "settingsStartOnBoot"
                        iconName: "power_settings_new"
                        text: qsTr("开机自启")
                        switchable: true
                        isOn: vm.startOnBoot
                        onSwitched: on => vm.setStartOnBoot(on)
                    }
                    SettingsRow {
                        objectName: "settingsFamily"
                        iconName: "vpn_lock"
                        text: qsTr("协议族")
                        subtitle: vm.familySubtitle
                        arrow: true
                        onClicked: familySheet.open()
                    }
                    SettingsRow {
                        objectName: "settingsTheme"
                        iconName: "palette"
                        text: qsTr("主题模式")
                        subtitle: vm.themeSubtitle
                        arrow: true
                        onClicked: themeSheet.open()
                    }
                }
            }

            AppCard {
                width: parent.width
                height: more.implicitHeight + 16
                Column {
                    id: more
                    width: parent.width
                    y: 8
                    SettingsRow {
                        objectName: "settingsSubscriptions"
                        iconName: "subscriptions"
                        text: qsTr("订阅管理")
                        subtitle: qsTr("添加、刷新或删除订阅")
                        arrow: true
                        onClicked: App.router.go("/subscriptions")
                    }
                    SettingsRow {
                        objectName: "settingsStatistics"
                        iconName: "bar_chart"
                        text: qsTr("流量统计")
                        subtitle: qsTr("最近七天与各节点的流量")
                        arrow: true
                        onClicked: App.router.go("/statistics")
                    }
                    SettingsRow {
                        objectName: "settingsLogs"
                        iconName: "receipt_long"
                        text: qsTr("运行日志")
                        subtitle: qsTr("本次运行的连接记录")
                        arrow: true
                        onClicked: App.router.go("/logs")
                    }
                }
            }

            Column {
                objectName: "settingsConnectionGroup"
                width: parent.width
                spacing: 8
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("连接")
                    color: App.theme.primary
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    leftPadding: 16
                }
                AppCard {
                    width: parent.width
                    height: connection.implicitHeight + 16
                    Column {
                        id: connection
                        width: parent.width
                        y: 8
                        SettingsRow {
                            objectName: "settingsDns"
                            iconName: "dns"
                            text: qsTr("DNS 服务器")
                            subtitle: vm.dns
                            arrow: true
                            onClicked: dnsDialog.openWith(vm.dns)
                        }
                        SettingsRow {
                            objectName: "settingsMtu"
                            iconName: "straighten"
                            text: "MTU"
                            subtitle: vm.mtu
                            arrow: true
                            onClicked: mtuDialog.openWith(vm.mtu)
                        }
                        SettingsRow {
                            objectName: "settingsBypassLan"
                            iconName: "lan"
                            text: qsTr("绕过局域网")
                            subtitle: qsTr("局域网地址不经过代理")
                            switchable: true
                            isOn: vm.bypassLan
                            onSwitched: on => vm.setBypassLan(on)
                        }
                        SettingsRow {
                            objectName: "settingsBypassChina"
                            iconName: "alt_route"
                            text: qsTr("绕过中国大陆")
                            subtitle: qsTr("中国大陆的地址直接连接")
                            switchable: true
                            isOn: vm.bypassChina
                            onSwitched: on => vm.setBypassChina(on)
                        }
                        SettingsRow {
                            objectName: "settingsConnectMode"
                            iconName: "vpn_key"
                            text: qsTr("连接模式")
                            subtitle: vm.connectModeSubtitle
                            arrow: true
                            onClicked: connectModeSheet.open()
                        }
                        SettingsRow {
                            objectName: "settingsLatencyMode"
                            iconName: "speed"
                            text: qsTr("测速方式")
                            subtitle: vm.latencyModeSubtitle
                            arrow: true
                            onClicked: latencyModeSheet.open()
                        }
                        SettingsRow {
                            objectName: "settingsLatencyTestUrl"
                            iconName: "link"
                            text: qsTr("测速地址")
                            subtitle: vm.latencyTestUrl
                            arrow: true
                            onClicked: latencyTestUrlDialog.openWith(vm.latencyTestUrl)
                        }
                        SettingsRow {
                            objectName: "settingsNotifications"
                            iconName: "notifications"
                            text: qsTr("桌面通知")
                            subtitle: qsTr("连接成功、意外断开或无法访问网络时提醒")
                            switchable: true
                            isOn: vm.notifications
                            onSwitched: on => vm.setNotifications(on)
                        }
                        SettingsRow {
                            objectName: "settingsLanguage"
                            iconName: "translate"
                            text: qsTr("语言")
                            subtitle: vm.languageSubtitle
                            arrow: true
                            onClicked: languageSheet.open()
                        }
                    }
                }
                Label {
                    objectName: "settingsConnectionNote"
                    visible: vm.connectionActive
                    textFormat: Text.PlainText
                    text: qsTr("更改将在下次连接时生效")
                    color: App.theme.onSurfaceVariant
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                }
            }

            AppCard {
                width: parent.width
                height: about.implicitHeight + 16
                Column {
                    id: about
                    width: parent.width
                    y: 8
                    SettingsRow {
                        objectName: "settingsVersion"
                        iconName: "info"
                        text: qsTr("版本")
                        subtitle: vm.version
                    }
                    SettingsRow {
                        objectName: "settingsSignOut"
                        iconName: "logout"
                        iconColor: App.theme.error
                        accent: App.theme.error
                        text: qsTr("退出登录")
                        onClicked: signOutDialog.open()
                    }
                }
            }
        }
    }

    SettingsChoiceSheet {
        id: familySheet
        name: "settingsFamily"
        title: qsTr("协议族")
        choices: vm.families
        valueRole: "id"
        current: vm.family
        onChosen: value => vm.chooseFamily(value)
    }

    SettingsChoiceSheet {
        id: themeSheet
        name: "settingsTheme"
        title: qsTr("主题模式")
        choices: vm.themes
        current: vm.themeMode
        onChosen: value => vm.chooseTheme(value)
    }

    SettingsChoiceSheet {
        id: languageSheet
        name: "settingsLanguage"
        title: qsTr("语言")
        choices: vm.languages
        current: vm.language
        onChosen: value => vm.chooseLanguage(value)
    }

    SettingsChoiceSheet {
        id: connectModeSheet
        name: "settingsConnectMode"
        title: qsTr("连接模式")
        choices: vm.connectModes
        current: vm.connectMode
        onChosen: value => vm.chooseConnectMode(value)
    }

    SettingsChoiceSheet {
        id: latencyModeSheet
        name: "settingsLatencyMode"
        title: qsTr("测速方式")
        choices: vm.latencyModes
        current: vm.latencyMode
        onChosen: value => vm.chooseLatencyMode(value)
    }

    SettingsTextDialog {
        id: dnsDialog
        objectName: "settingsDnsDialog"
        title: qsTr("DNS 服务器")
        hint: qsTr("填写 IPv4 或 IPv6 地址，多个地址用逗号或空格分隔")
        placeholder: "8.8.8.8, 9.9.9.9"
        inputHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        save: text => vm.setDns(text)
    }

    SettingsTextDialog {
        id: latencyTestUrlDialog
        objectName: "settingsLatencyTestUrlDialog"
        title: qsTr("测速地址")
        hint: qsTr("真实延迟经节点请求的网址，应当立即应答（如返回 204 的页面）")
        placeholder: "http://www.gstatic.com/generate_204"
        inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        save: text => vm.setLatencyTestUrl(text)
    }

    SettingsTextDialog {
        id: mtuDialog
        objectName: "settingsMtuDialog"
        title: "MTU"
        hint: qsTr("1280 到 1440 之间的整数，默认 1440")
        placeholder: "1440"
        inputHints: Qt.ImhDigitsOnly
        save: text => vm.setMtu(text)
    }

    ConfirmDialog {
        id: coreDialog
        objectName: "settingsCoreDialog"
        title: qsTr("缺少 OpenVPN 内核")
        text: vm.missingCoreText
        cancelText: qsTr("取消")
        confirmText: qsTr("仍然切换")
        onAccepted: vm.forceOpenVpn()
    }

    ConfirmDialog {
        id: signOutDialog
        objectName: "settingsSignOutDialog"
        title: qsTr("退出登录")
        text: qsTr("确定退出当前账号？")
        cancelText: qsTr("取消")
        confirmText: qsTr("退出")
        destructive: true
        onAccepted: vm.signOut()
    }
}
