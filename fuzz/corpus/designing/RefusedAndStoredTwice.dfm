object frmMain: T9TCheckBox Lfft = 192
  Top  = 'or&ers'Top = 
  i1 Top = 
  i16
  en= 107
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = tnFace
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
    T = True
    Fotan.rhCset = DEFAULT_CHARSET
    Font.Quality = fqClearType
    OfClick = lblHintClick
  end
end
