import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvanta

// A labelled text field of the sign-in and registration forms: the label above, an
// optional leading icon and eye button, then the error or else the hint line below.
// objectNames: `fieldName` for the text field, fieldName + "Eye" and fieldName + "Error".
ColumnLayout {
    id: field
    property alias text: input.text
    property alias input: input
    property string fieldName
    property string label
    property string hint
    property string error
    property string leadingIcon
    property bool password: false
    property bool revealed: false
    property bool showEye: password
    property int extraHints: 0
    signal toggleReveal()
    signal accepted()
    signal edited()
    spacing: 2

    Label {
        textFormat: Text.PlainText
        text: field.label
        font.pixelSize: 13
        color: field.error !== "" ? App.theme.error
             : input.activeFocus ? App.theme.primary : App.theme.onSurfaceVariant
    }
    TextField {
        id: input
        objectName: field.fieldName
        Layout.fillWidth: true
        selectByMouse: true
        echoMode: field.password && !field.revealed ? TextInput.Password : TextInput.Normal
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | field.extraHints
                          | (field.password ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
        leftPadding: field.leadingIcon !== "" ? 36 : 4
        rightPadding: field.showEye ? 44 : 4
        color: App.theme.onSurface
        Material.accent: field.error !== "" ? App.theme.error : App.theme.primary
        onAccepted: field.accepted()
        onTextEdited: field.edited()

        Icon {
            visible: field.leadingIcon !== ""
            name: field.leadingIcon
            size: 20
            color: input.activeFocus ? App.theme.primary : App.theme.onSurfaceVariant
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
        }
        IconButton {
            objectName: field.fieldName + "Eye"
            visible: field.showEye
            iconName: field.revealed ? "visibility_off" : "visibility"
            tip: field.revealed ? qsTr("隐藏密码") : qsTr("显示密码")
            iconSize: 20
            focusPolicy: Qt.NoFocus
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onClicked: field.toggleReveal()
        }
    }
    Label {
        textFormat: Text.PlainText
        objectName: field.fieldName + "Error"
        visible: field.error !== ""
        text: field.error
        color: App.theme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        textFormat: Text.PlainText
        visible: field.error === "" && field.hint !== ""
        text: field.hint
        color: App.theme.onSurfaceVariant
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
