object frmFindDatabase: TfrmFindDatabase
  Left = 240
  Top = 160
  BorderStyle = bsDialog
  Caption = 'Find Database'
  ClientHeight = 288
  ClientWidth = 432
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnCreate = FormCreate
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object pnlBottom: TPanel
    Left = 0
    Top = 256
    Width = 432
    Height = 32
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 0
    object pnlBottomRight: TPanel
      Left = 264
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
    Width = 432
    Height = 256
    Align = alClient
    BevelInner = bvRaised
    BevelOuter = bvLowered
    TabOrder = 1
    object pnlDatasetInfo: TPanel
      Left = 2
      Top = 2
      Width = 428
      Height = 47
      Align = alTop
      BevelOuter = bvNone
      TabOrder = 1
      object lblDataSetName: TLabel
        Left = 8
        Top = 4
        Width = 71
        Height = 13
        Caption = 'DataSet Name:'
      end
      object lblDataSet: TLabel
        Left = 88
        Top = 4
        Width = 62
        Height = 13
        Caption = 'lblDataSet'
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = [fsBold]
        ParentFont = False
      end
      object lblDatabase: TLabel
        Left = 8
        Top = 24
        Width = 118
        Height = 13
        Caption = 'DataSet DatabaseName:'
      end
      object lblDatabaseName: TLabel
        Left = 132
        Top = 24
        Width = 96
        Height = 13
        Caption = 'lblDatabaseName'
        Font.Charset = DEFAULT_CHARSET
        Font.Color = clWindowText
        Font.Height = -11
        Font.Name = 'MS Sans Serif'
        Font.Style = [fsBold]
        ParentFont = False
      end
    end
    object pgeFind: TPageControl
      Left = 2
      Top = 49
      Width = 428
      Height = 205
      ActivePage = tbsAliases
      Align = alClient
      TabOrder = 0
      object tbsAliases: TTabSheet
        Caption = 'Aliases/Databases'
        object pnlAliases: TPanel
          Left = 0
          Top = 0
          Width = 210
          Height = 177
          Align = alLeft
          BevelInner = bvRaised
          BevelOuter = bvLowered
          TabOrder = 0
          object lblAliases: TLabel
            Left = 2
            Top = 2
            Width = 206
            Height = 13
            Align = alTop
            Caption = 'Aliases'
          end
          object lstAliases: TListBox
            Left = 2
            Top = 15
            Width = 206
            Height = 160
            Align = alClient
            ItemHeight = 13
            Sorted = True
            TabOrder = 0
            OnClick = lstAliasesClick
            OnEnter = lstAliasesEnter
          end
        end
        object pnlDatabases: TPanel
          Left = 210
          Top = 0
          Width = 210
          Height = 177
          Align = alClient
          BevelInner = bvRaised
          BevelOuter = bvLowered
          TabOrder = 1
          object lblDatabases: TLabel
            Left = 2
            Top = 2
            Width = 206
            Height = 13
            Align = alTop
            Caption = 'Databases'
          end
          object lstDatabases: TListBox
            Left = 2
            Top = 15
            Width = 206
            Height = 160
            Align = alClient
            ItemHeight = 13
            TabOrder = 0
            OnClick = lstDatabasesClick
            OnEnter = lstDatabasesEnter
          end
        end
      end
      object tbsPaths: TTabSheet
        Caption = 'Paths'
        object lstDirectory: TDirectoryListBox
          Left = 0
          Top = 0
          Width = 420
          Height = 153
          Align = alTop
          DirLabel = lblDatabaseName
          ItemHeight = 16
          TabOrder = 0
          OnChange = lstDirectoryChange
        end
        object cbxDrive: TDriveComboBox
          Left = 0
          Top = 156
          Width = 420
          Height = 19
          DirList = lstDirectory
          TabOrder = 1
        end
      end
    end
  end
end
