import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvanta

// Registration: a centred form under a title bar whose back arrow leads to sign-in.
PageScaffold {
    id: page
    objectName: "registerPage"
    title: qsTr("注册账号")
    showBack: true
    backEnabled: !vm.loading
    onBackRequested: vm.openLogin()

    RegisterViewModel { id: vm }

    function submit() {
        vm.submit(username.text, email.text, password.text, confirmation.text)
    }
    function revalidate() {
        vm.revalidate(username.text, email.text, password.text, confirmation.text)
    }

    AuthFormFrame {
        anchors.fill: parent

        Rectangle {
            width: 64; height: 64; radius: 32
            color: App.theme.primaryContainer
            anchors.horizontalCenter: parent.horizontalCenter
            Icon {
                anchors.centerIn: parent
                name: "person_add"
                size: 34
                color: App.theme.onPrimaryContainer
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Label {
                textFormat: Text.PlainText
                text: qsTr("创建 Korvanta 账号")
                font.pixelSize: 22
                font.weight: Font.Bold
                color: App.theme.onSurface
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                textFormat: Text.PlainText
                text: qsTr("注册成功后将自动登录")
                color: App.theme.onSurfaceVariant
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }
        AuthField {
            id: username
            width: parent.width
            fieldName: "registerUsername"
            label: qsTr("用户名")
            hint: qsTr("2~32 位，可含字母、数字、下划线")
            leadingIcon: "person"
            error: vm.usernameError
            input.focus: true
            onAccepted: email.input.forceActiveFocus()
            onEdited: page.revalidate()
        }
        AuthField {
            id: email
            width: parent.width
            fieldName: "registerEmail"
            label: qsTr("邮箱（可选）")
            leadingIcon: "email"
            extraHints: Qt.ImhEmailCharactersOnly
            error: vm.emailError
            onAccepted: password.input.forceActiveFocus()
            onEdited: page.revalidate()
        }
        AuthField {
            id: password
            width: parent.width
            fieldName: "registerPassword"
            label: qsTr("密码")
            hint: qsTr("至少 8 位，包含字母与数字")
            leadingIcon: "lock"
            password: true
            revealed: vm.showPassword
            error: vm.passwordError
            onToggleReveal: vm.showPassword = !vm.showPassword
            onAccepted: confirmation.input.forceActiveFocus()
            onEdited: page.revalidate()
        }
        AuthField {
            id: confirmation
            width: parent.width
            fieldName: "registerConfirm"
            label: qsTr("确认密码")
            leadingIcon: "lock_reset"
            password: true
            showEye: false
            revealed: vm.showPassword
            error: vm.confirmError
            onAccepted: page.submit()
            onEdited: page.revalidate()
        }
        AuthSubmitButton {
            objectName: "registerSubmit"
            width: parent.width
            text: qsTr("注册并登录")
            busy: vm.loading
            onClicked: page.submit()
        }
        Button {
            objectName: "registerLoginLink"
            flat: true
            text: qsTr("已有账号？去登录")
            enabled: !vm.loading
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: vm.openLogin()
        }
    }
}
