import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The rail's membership chip: tier and days left for members, "开通会员" otherwise.
AbstractButton {
    id: chip
    objectName: "membershipChip"
    property MainShellViewModel model
    readonly property bool member: model.isMember
    readonly property color tint: member ? model.tierColor : App.theme.onSurfaceVariant
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30
    background: Rectangle {
        radius: 15
        color: chip.member ? App.alpha(chip.tint, 0.10) : App.theme.surfaceVariant
        border.width: chip.model.expiringSoon ? 2 : 1
        border.color: chip.member ? App.alpha(chip.tint, chip.model.expiringSoon ? 0.9 : 0.4)
                                  : App.theme.outlineVariant
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 4
            Icon { name: chip.member ? "workspace_premium" : "lock_open"; size: 16; color: chip.tint }
            Label {
                textFormat: Text.PlainText
                objectName: "membershipChipText"
                text: chip.model.chipText
                color: chip.tint
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            Icon {
                objectName: "membershipChipWarning"
                visible: chip.model.expiringSoon
                name: "error"
                size: 14
                color: App.theme.error
            }
        }
    }
    onClicked: model.openMembership()
}
