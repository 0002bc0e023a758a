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
          Glyph.Data = {
            DE000000424DDE0000000000000076000000280000000D0000000D0000000100
            0400000000006800000000000000000000000000000000000000000000000000
            800000800000008080008000000080008000BFBF0000C0C0C000808080000000
            FF0000FF000000FFFF00FF000000FF00FF00FFFF0000FFFFFF00777777777777
            7000777700000777700077770666077770007777066607777000777706660777
            7000777706660777700070006666600070007706666666077000777066666077
            7000777706660777700077777060777770007777770777777000777777777777
            7000}
          Visible = False
          OnClick = btnUpClick
        end
        object btnDown: TSpeedButton
          Left = 200
          Top = 4
          Width = 23
          Height = 22
          Glyph.Data = {
            DE000000424DDE0000000000000076000000280000000D0000000D0000000100
            0400000000006800000000000000000000000000000000000000000000000000
            800000800000008080008000000080008000BFBF0000C0C0C000808080000000
            FF0000FF000000FFFF00FF000000FF00FF00FFFF0000FFFFFF00777777777777
            7000777777077777700077777060777770007777066607777000777066666077
            7000770666666607700070006666600070007777066607777000777706660777
            7000777706660777700077770666077770007777000007777000777777777777
            7000}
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
        Glyph.Data = {
          66010000424D6601000000000000760000002800000014000000140000000100
          040000000000F000000000000000000000000000000000000000000000000000
          80000080000000808000800000008000800080800000C0C0C000808080000000
          FF0000FF000000FFFF00FF000000FF00FF00FFFF0000FFFFFF00777777777777
          7777777700007777777777777777777700007777777777777777777700007777
          7777777777777777000077777777707777770777000077777777007777700777
          000077777770C077770C077700007777770CC07770CC07770000777770CCC077
          0CCC0777000077770CCCC070CCCC077700007770CCCCC00CCCCC077700007777
          0CCCC070CCCC07770000777770CCC0770CCC077700007777770CC07770CC0777
          000077777770C077770C07770000777777770077777007770000777777777077
          7777077700007777777777777777777700007777777777777777777700007777
          77777777777777770000}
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
        Glyph.Data = {
          66010000424D6601000000000000760000002800000014000000140000000100
          040000000000F000000000000000000000000000000000000000000000000000
          80000080000000808000800000008000800080800000C0C0C000808080000000
          FF0000FF000000FFFF00FF000000FF00FF00FFFF0000FFFFFF00777777777777
          7777777700007777777777777777777700007777777777777777777700007777
          7777777777777777000077777777777707777777000077777777777007777777
          000077777777770C0777777700007777777770CC077777770000777777770CCC
          07777777000077777770CCCC0777777700007777770CCCCC0777777700007777
          7770CCCC077777770000777777770CCC0777777700007777777770CC07777777
          000077777777770C077777770000777777777770077777770000777777777777
          0777777700007777777777777777777700007777777777777777777700007777
          77777777777777770000}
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
        Glyph.Data = {
          66010000424D6601000000000000760000002800000014000000140000000100
          040000000000F000000000000000000000000000000000000000000000000000
          80000080000000808000800000008000800080800000C0C0C000808080000000
          FF0000FF000000FFFF00FF000000FF00FF00FFFF0000FFFFFF00777777777777
          7777777700007777777777777777777700007777777777777777777700007777
          7777777777777777000077777707777777777777000077777700777777777777
          00007777770C07777777777700007777770CC0777777777700007777770CCC07
          7777777700007777770CCCC07777777700007777770CCCCC0777777700007777
          770CCCC07777777700007777770CCC077777777700007777770CC07777777777
          00007777770C0777777777770000777777007777777777770000777777077777
          7777777700007777777777777777777700007777777777777777777700007777
          77777777777777770000}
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
        Glyph.Data = {
          66010000424D6601000000000000760000002800000014000000140000000100
          040000000000F000000000000000000000000000000000000000000000000000
          80000080000000808000800000008000800080800000C0C0C000808080000000
          FF0000FF000000FFFF00FF000000FF00FF00FFFF0000FFFFFF00777777777777
          7777777700007777777777777777777700007777777777777777777700007777
          7777777777777777000077707777770777777777000077700777770077777777
          00007770C077770C0777777700007770CC07770CC077777700007770CCC0770C
          CC07777700007770CCCC070CCCC0777700007770CCCCC00CCCCC077700007770
          CCCC070CCCC0777700007770CCC0770CCC07777700007770CC07770CC0777777
          00007770C077770C077777770000777007777700777777770000777077777707
          7777777700007777777777777777777700007777777777777777777700007777
          77777777777777770000}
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
