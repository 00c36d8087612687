import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The daily prize's rules.
BottomSheet {
    id: sheet
    objectName: "dailyPrizeRulesSheet"
    Label {
        textFormat: Text.PlainText
        text: qsTr("免费领会员 活动规则")
        font.pixelSize: 18
        font.weight: Font.Bold
        color: App.theme.onSurface
    }
    Label {
        textFormat: Text.PlainText
        objectName: "dailyPrizeRulesText"
        width: parent.width - 40
        text: qsTr("1. 每日 0:00 重置抽奖机会, 每位用户每日可领 1 次;\n2. 抽奖成功后请在 30 秒内点击\"已确认\", 逾期视为放弃;\n3. 奖励会在 30 秒倒计时结束后自动叠加到您的会员时长;\n4. 抽奖获得的会员时长将与您现有会员时长叠加;\n5. 如发现刷号、作弊等违规行为, 平台有权取消奖励;\n6. 本活动最终解释权归本平台所有。")
        wrapMode: Text.Wrap
        lineHeight: 1.4
        color: App.theme.onSurfaceVariant
    }
    Button {
        objectName: "dailyPrizeRulesOk"
        width: parent.width - 40
        highlighted: true
        text: qsTr("我知道了")
        onClicked: sheet.close()
    }
}
