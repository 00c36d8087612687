import QtQuick
import QtQuick.Controls
import Korvanta

// The referral programme's rules. White in the light theme; the theme's sheet colour in
// the dark one, where a white sheet would glare.
BottomSheet {
    id: sheet
    objectName: "referralRulesSheet"
    background: Rectangle {
        color: App.theme.dark ? App.theme.surfaceContainerHigh : "white"
        radius: 20
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }
    Label {
        textFormat: Text.PlainText
        text: qsTr("推荐奖励规则")
        font.pixelSize: 18
        font.weight: Font.Bold
        color: App.theme.onSurface
    }
    Label {
        textFormat: Text.PlainText
        objectName: "referralRulesText"
        width: parent.width - 40
        text: qsTr("1. 分享您的专属推荐链接或推荐码给好友；\n2. 好友通过您的链接注册并完成首次会员购买；\n3. 您将自动获得对方充值金额 20% 的会员时长奖励；\n4. 奖励在好友完成支付后实时发放到您的账户；\n5. 同一好友仅记一次有效推荐，不可重复奖励；\n6. 如发现刷号、作弊等行为，平台有权取消奖励。")
        wrapMode: Text.Wrap
        lineHeight: 1.4
        color: App.theme.onSurfaceVariant
    }
    Button {
        objectName: "referralRulesOk"
        width: parent.width - 40
        highlighted: true
        text: qsTr("我知道了")
        onClicked: sheet.close()
    }
}
