import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvanta

// A link as a QR code to scan from another device, with the link itself to copy, the
// code to copy as an image, and the code to save as a PNG file.
BottomSheet {
    id: sheet
    objectName: "qrShareSheet"
    parent: Overlay.overlay
    property string title
    property string text
    // A short name for the saved file, without suffix.
    property string fileName: "korvanta-qr"

    QrShareViewModel {
        id: vm
        text: sheet.text
    }

    function show(title, text, fileName) {
        sheet.title = title
        sheet.text = text
        sheet.fileName = fileName || "korvanta-qr"
        open()
    }

    Label {
        textFormat: Text.PlainText
        objectName: "qrShareTitle"
        text: sheet.title
        font.pixelSize: 20
        font.weight: Font.Medium
        elide: Text.ElideRight
        width: sheet.sheetWidth - 40
    }

    Rectangle {
        width: sheet.sheetWidth - 40
        height: Math.min(280, width)
        radius: 12
        color: "white"
        QrCodeView {
            id: code
            objectName: "qrShareCode"
            anchors.fill: parent
            anchors.margins: 8
            text: sheet.text
        }
        Label {
            textFormat: Text.PlainText
            objectName: "qrShareTooLong"
            visible: !code.valid && sheet.text !== ""
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("链接太长，无法生成二维码")
            color: "#444444"
        }
    }

    Label {
        textFormat: Text.PlainText
        objectName: "qrShareLink"
        width: sheet.sheetWidth - 40
        text: sheet.text
        font.family: App.theme.monoFamily
        font.pixelSize: 11
        color: App.theme.onSurfaceVariant
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    Flow {
        width: sheet.sheetWidth - 40
        spacing: 8
        Button {
            objectName: "qrShareCopyLink"
            highlighted: true
            text: qsTr("复制链接")
            onClicked: vm.copyLink()
        }
        Button {
            objectName: "qrShareCopyImage"
            enabled: code.valid
            text: qsTr("复制图片")
            onClicked: vm.copyImage()
        }
        Button {
            objectName: "qrShareSave"
            enabled: code.valid
            text: qsTr("保存为 PNG")
            onClicked: {
                saveDialog.currentFolder = vm.saveFolder()
                saveDialog.currentFile = vm.suggestedFile(sheet.fileName)
                saveDialog.open()
            }
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "qrShareSaveDialog"
        title: qsTr("保存二维码")
        fileMode: FileDialog.SaveFile
        defaultSuffix: "png"
        nameFilters: [qsTr("PNG 图片 (*.png)")]
        onAccepted: vm.saveImage(selectedFile)
    }
}
