import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvanta

// Sign-in: a centred form over the whole window, without the main shell.
Page {
    id: page
    objectName: "loginPage"
    title: qsTr("登录")
    background: Rectangle { color: App.theme.background }

    LoginViewModel { id: vm }

    function submit() {
        vm.submit(username.text, password.text)
    }
    function revalidate() {
        vm.revalidate(username.text, password.text)
    }

    AuthFormFrame {
        anchors.fill: parent

        Rectangle {
            width: 72; height: 72; radius: 36
            color: App.theme.primaryContainer
            anchors.horizontalCenter: parent.horizontalCenter
            Icon {
                anchors.centerIn: parent
                name: "bolt"
                size: 40
                color: App.theme.onPrimaryContainer
            }
        }
        Column {
            width: parent.width
            spacing: 6
            Label {
                textFormat: Text.PlainText
                objectName: "loginTitle"
                text: "Korvanta"
                font.pixelSize: 28
                font.weight: Font.Bold
                color: App.theme.onSurface
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                textFormat: Text.PlainText
                text: qsTr("欢迎回来，请登录您的账号")
                color: App.theme.onSurfaceVariant
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                textFormat: Text.PlainText
                objectName: "loginApiUrl"
                text: App.apiBaseUrl
                font.pixelSize: 11
                color: App.theme.outline
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
            }
        }
        AuthField {
            id: username
            width: parent.width
            fieldName: "loginUsername"
            label: qsTr("用户名")
            leadingIcon: "person"
            error: vm.usernameError
            input.focus: true
            onAccepted: password.input.forceActiveFocus()
            onEdited: page.revalidate()
        }
        AuthField {
            id: password
            width: parent.width
            fieldName: "loginPassword"
            label: qsTr("密码")
            leadingIcon: "lock"
            password: true
            revealed: vm.showPassword
            error: vm.passwordError
            onToggleReveal: vm.showPassword = !vm.showPassword
            onAccepted: page.submit()
            onEdited: page.revalidate()
        }
        AuthSubmitButton {
            objectName: "loginSubmit"
            width: parent.width
            text: qsTr("登录")
            busy: vm.loading
            onClicked: page.submit()
        }
        Item {
            width: parent.width
            height: registerLink.implicitHeight
            Button {
                id: registerLink
                objectName: "loginRegisterLink"
                flat: true
                text: qsTr("注册新账号")
                enabled: !vm.loading
                anchors.left: parent.left
                onClicked: vm.openRegister()
            }
            Button {
                objectName: "loginForgotPassword"
                flat: true
                text: qsTr("忘记密码？")
                enabled: !vm.loading
                anchors.right: parent.right
                onClicked: vm.forgotPassword()
            }
        }
    }
}
