import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// One reward: the invitee's avatar, name and date, the hours and the state chip.
RowLayout {
    id: row
    property var reward: ({})
    spacing: 12
    Rectangle {
        width: 40; height: 40; radius: 20
        color: App.theme.secondaryContainer
        Label {
            objectName: "referralRewardAvatar"
            anchors.centerIn: parent
            text: row.reward.avatar || "?"
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: Font.Medium
            color: App.theme.onSecondaryContainer
        }
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Label {
            objectName: "referralRewardName"
            text: row.reward.name || ""
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Medium
            color: App.theme.onSurface
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            text: row.reward.date || ""
            font.pixelSize: 12
            color: App.theme.onSurfaceVariant
        }
    }
    ColumnLayout {
        spacing: 4
        Label {
            textFormat: Text.PlainText
            objectName: "referralRewardHours"
            text: row.reward.hours || ""
            font.pixelSize: 15
            font.weight: Font.Medium
            color: App.theme.onSurface
            Layout.alignment: Qt.AlignRight
        }
        Rectangle {
            objectName: "referralRewardState"
            property string text: row.reward.stateText || ""
            implicitWidth: stateLabel.implicitWidth + 16
            implicitHeight: stateLabel.implicitHeight + 6
            radius: height / 2
            color: App.alpha(row.reward.stateColor || App.theme.outline, 0.12)
            Layout.alignment: Qt.AlignRight
            Label {
                textFormat: Text.PlainText
                id: stateLabel
                anchors.centerIn: parent
                text: parent.text
                font.pixelSize: 11
                font.weight: Font.Medium
                color: row.reward.stateColor || App.theme.outline
            }
        }
    }
}
