object frmTablesToOpen: TfrmTablesToOpen
  Left = 200
  Top = 120
  BorderStyle = bsDialog
  Caption = 'Tables To Open'
  ClientHeight = 332
  ClientWidth = 505
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object pnlBottom: TPanel
    Left = 0
    Top = 300
    Width = 505
    Height = 32
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 0
    object pnlBottomRight: TPanel
      Left = 337
      Top = 0
      Width = 168
      Height = 32
      Align = alRight
      BevelOuter = bvNone
      TabOrder = 0
      object btnOK: TButton
        Left = 8
        Top = 4
        Width = 75
        Height = 25
        Caption = '&OK'
        ModalResult = 1
        TabOrder = 0
        OnClick = btnOKClick
      end
      object btnCancel: TButton
        Left = 88
        Top = 4
        Width = 75
        Height = 25
        Caption = 'Cancel'
        ModalResult = 2
        TabOrder = 1
      end
    end
  end
  object pnlMain: TPanel
    Left = 0
    Top = 0
    Width = 505
    Height = 300
    Align = alClient
    BevelOuter = bvNone
    TabOrder = 1
    object pnlRightList: TPanel
      Left = 270
      Top = 0
      Width = 235
      Height = 300
      Align = alRight
      BevelInner = bvRaised
      BevelOuter = bvLowered
      TabOrder = 0
      object lblTablesToOpen: TLabel
        Left = 2
        Top = 2
        Width = 231
        Height = 13
        Align = alTop
        Caption = 'DataSets To Open'
      end
      object lstTablesToOpen: TListBox
        Left = 2
        Top = 15
        Width = 231
        Height = 253
        Hint = 'Press left mouse button'#13#10'to select Databases'
        Align = alClient
        DragMode = dmAutomatic
        ItemHeight = 13
        MultiSelect = True
        ParentShowHint = False
        PopupMenu = pumBrowse
        ShowHint = True
        Sorted = True
        TabOrder = 0
        OnDragDrop = lstTablesToOpenDragDrop
        OnDragOver = lstTablesToOpenDragOver
      end
      object Panel1: TPanel
        Left = 2
        Top = 268
        Width = 231
        Height = 30
        Align = alBottom
        BevelInner = bvRaised
        BevelOuter = bvLowered
        TabOrder = 1
        object btnUp: TSpeedButton
          Left = 172
          Top = 4
          Width = 23
          Height = 22
          Visible = False
          OnClick = btnUpClick
        end
        object btnDown: TSpeedButton
          Left = 200
          Top = 4
          Width = 23
          Height = 22
          Visible = False
          OnClick = btnDownClick
        end
        object chkSorted: TCheckBox
          Left = 8
          Top = 4
          Width = 61
          Height = 17
          Caption = 'Sorted'
          Checked = True
          State = cbChecked
          TabOrder = 0
          OnClick = chkSortedClick
        end
      end
    end
    object pnlLeftList: TPanel
      Left = 0
      Top = 0
      Width = 235
      Height = 300
      Align = alLeft
      BevelInner = bvRaised
      BevelOuter = bvLowered
      TabOrder = 1
      object lblTablesNotOpen: TLabel
        Left = 2
        Top = 2
        Width = 231
        Height = 13
        Align = alTop
        Caption = 'DataSets Not To Open'
      end
      object lstTablesNotOpen: TListBox
        Left = 2
        Top = 15
        Width = 231
        Height = 283
        Align = alClient
        DragMode = dmAutomatic
        ItemHeight = 13
        MultiSelect = True
        Sorted = True
        TabOrder = 0
        OnDragDrop = lstTablesNotOpenDragDrop
        OnDragOver = lstTablesNotOpenDragOver
      end
    end
    object pnlFunctionButtons: TPanel
      Left = 235
      Top = 0
      Width = 35
      Height = 300
      Align = alClient
      BevelOuter = bvNone
      TabOrder = 2
      object btnAllNotOpen: TSpeedButton
        Left = 5
        Top = 76
        Width = 25
        Height = 25
        Hint = 'All not to open'
        ParentShowHint = False
        ShowHint = True
        OnClick = btnAllNotOpenClick
      end
      object btnOneNotOpen: TSpeedButton
        Left = 5
        Top = 108
        Width = 25
        Height = 25
        Hint = 'One or group not to open'
        ParentShowHint = False
        ShowHint = True
        OnClick = btnOneNotOpenClick
      end
      object btnOneToOpen: TSpeedButton
        Left = 5
        Top = 140
        Width = 25
        Height = 25
        Hint = 'One or group to open'
        ParentShowHint = False
        ShowHint = True
        OnClick = btnOneToOpenClick
      end
      object btnAllToOpen: TSpeedButton
        Left = 5
        Top = 172
        Width = 25
        Height = 25
        Hint = 'All to open'
        ParentShowHint = False
        ShowHint = True
        OnClick = btnAllToOpenClick
      end
    end
  end
  object pumBrowse: TPopupMenu
    Left = 400
    Top = 48
    object mniBrowse: TMenuItem
      Caption = 'Browse for Databases'
      OnClick = mniBrowseClick
    end
  end
end
