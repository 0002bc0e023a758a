object AdoData: TDataModule
  OldCreateOrder = False
  Height = 191
  Width = 215
  object ADOConnection1: TADOConnection
    ConnectionString = 'Provider=SQLOLEDB.1;Data Source=orders'
    LoginPrompt = False
    Left = 24
    Top = 8
  end
  object ADOTable1: TADOTable
    Connection = ADOConnection1
    TableName = 'orders'
    Left = 24
    Top = 56
  end
  object tblParts: TTable
    DatabaseName = 'Orders'
    TableName = 'parts'
    Left = 96
    Top = 56
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = ADOTable1
      end
      item
        TableToOpen = tblParts
      end>
    Left = 96
    Top = 8
  end
end
