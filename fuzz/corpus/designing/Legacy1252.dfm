object Legacy: TDataModule
  OldCreateOrder = False
  object tblCafe: TTable
    TableName = 'café'
  end
  object qryMenu: TADOQuery
    SQL.Strings = (
      'select * from cafés')
    Caption = 'Café Menú'
  end
end
