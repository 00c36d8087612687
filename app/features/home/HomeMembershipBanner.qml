import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvanta

// The account's membership at a glance; any tap opens the membership screen.
ItemDelegate {
    id: banner
    property HomeViewModel model
    property color tint
    implicitHeight: Math.max(64, row.implicitHeight + 24)
    background: Rectangle {
        radius: 12
        color: App.alpha(banner.tint, banner.model.bannerFilled ? 0.14 : 0.08)
        border.color: App.alpha(banner.tint, 0.4)
    }
    contentItem: RowLayout {
        id: row
        spacing: 12
        Icon {
            name: banner.model.bannerFilled ? "workspace_premium" : "verified"
            color: banner.tint
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                objectName: "homeBannerTitle"
                text: banner.model.bannerTitle
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: banner.model.bannerFilled ? banner.tint : App.theme.onSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                objectName: "homeBannerSubtitle"
                text: banner.model.bannerSubtitle
                font.pixelSize: 12
                color: App.theme.onSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "homeBannerQuietAction"
            visible: !banner.model.bannerFilled
            text: banner.model.bannerAction
            color: banner.tint
            font.weight: Font.Medium
        }
        Button {
            objectName: "homeBannerAction"
            visible: banner.model.bannerFilled
            text: banner.model.bannerAction
            highlighted: true
            Material.background: banner.tint
            Material.foreground: App.theme.onPrimary
            onClicked: banner.model.openMembership()
        }
    }
    onClicked: model.openMembership()
}
