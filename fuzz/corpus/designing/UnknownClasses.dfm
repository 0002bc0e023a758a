object frmMain: TfrmMain
  Left = 192
  Top = 107
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = 'Main'
  ClientHeight = 187
  ClientWidth = 320
  Color = clBtnFace
  Position = poMainFormCenter
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 320
    Height = 41
    Anchors = [akLeft, akTop, akRight]
    Constraints.MinHeight = 20
    object edtName: TEdit
      Left = 8
      Top = 8
      Width = 121
      Height = 21
      TabOrder = 0
      Text = 'edtName'
    end
    object btnGo: TButton
      Left = 136
      Top = 8
      Caption = '&Go'
    end
  end
  object grpOptions: TGroupBox
    Left = 8
    Top = 48
    Caption = 'Options'
    object chkFast: TCheckBox
      Left = 8
      Top = 16
      Caption = 'Fast'
    end
  end
  object StatusBar1: TStatusBar
    Panels = <
      item
        Width = 50
      end
      item
        Text = 'Ready'
        Width = 200
      end>
  end
  object ImageList1: TImageList
    Left = 200
    Top = 8
    Bitmap = {
      494C010102000400040010001000FFFFFFFFFF10FFFFFFFFFFFFFFFF424D3600
      0000000000003600000028000000400000001000000001002000000000000010}
  end
  object lblHint: TLabel
    Left = 8
    Top = 120
    Caption = 'Hint'
    Transparent = True
    Font.Charset = DEFAULT_CHARSET
    Font.Quality = fqClearType
    OnClick = lblHintClick
  end
end
