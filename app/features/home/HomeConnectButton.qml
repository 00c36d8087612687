import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The round connect button: a ring and a light fill in the state's colour, the state's
// image, icon or spinner inside, and its label below.
ColumnLayout {
    id: root
    property HomeViewModel model
    property color tint
    spacing: 12

    AbstractButton {
        id: circle
        objectName: "homeConnectTap"
        enabled: root.model.tapEnabled
        implicitWidth: 220
        implicitHeight: 220
        Layout.alignment: Qt.AlignHCenter
        hoverEnabled: true
        background: Rectangle {
            radius: width / 2
            color: App.alpha(root.tint, circle.hovered && circle.enabled ? 0.18 : 0.12)
            border.width: 3
            border.color: root.tint
        }
        contentItem: Item {
            Image {
                objectName: "homeConnectImage"
                visible: root.model.buttonContent === "successImage"
                         || root.model.buttonContent === "idleImage"
                source: root.model.buttonContent === "successImage"
                        ? "qrc:/Korvanta/assets/icons/connect-success.svg"
                        : "qrc:/Korvanta/assets/icons/waiting-connect.svg"
                width: 88; height: 88
                sourceSize: Qt.size(176, 176)
                anchors.centerIn: parent
            }
            Icon {
                visible: root.model.buttonContent === "errorIcon"
                name: "error"
                size: 72
                color: root.tint
                anchors.centerIn: parent
            }
            BusyIndicator {
                readonly property bool small: root.model.buttonContent === "smallSpinner"
                visible: small || root.model.buttonContent === "spinner"
                running: visible
                width: small ? 40 : 72
                height: width
                anchors.centerIn: parent
            }
        }
        // A slow breath while the tunnel is confirmed.
        SequentialAnimation on scale {
            running: root.model.pulse
            loops: Animation.Infinite
            onStopped: circle.scale = 1
            NumberAnimation { from: 1.0; to: 1.05; duration: 1200; easing.type: Easing.InOutSine }
            NumberAnimation { from: 1.05; to: 1.0; duration: 1200; easing.type: Easing.InOutSine }
        }
        onClicked: root.model.toggle()
    }

    Label {
        textFormat: Text.PlainText
        objectName: "homeConnectLabel"
        text: root.model.buttonLabel
        color: root.tint
        font.pixelSize: 16
        font.weight: Font.Medium
        Layout.alignment: Qt.AlignHCenter
    }
}
