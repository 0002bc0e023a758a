object OrdersData: TDataModule
  OldCreateOrder = False
  Left = 200
  Top = 120
  Height = 320
  Width = 440
  object dbOrders: TDatabase
    AliasName = 'Orders'
    DatabaseName = 'OrdersDB'
    Left = 24
    Top = 16
  end
  object tblCustomer: TTable
    DatabaseName = 'OrdersDB'
    TableName = 'customer'
    Left = 24
    Top = 72
  end
  object tblParts: TTable
    DatabaseName = 'OrdersDB'
    TableName = 'parts'
    Left = 104
    Top = 72
  end
  object tblVendors: TTable
    DatabaseName = 'OrdersDB'
    TableName = 'vendors'
    Left = 184
    Top = 72
  end
  object tblOrders: TTable
    DatabaseName = 'OrdersDB'
    TableName = 'orders'
    Left = 264
    Top = 72
  end
  object tblItems: TTable
    DatabaseName = 'OrdersDB'
    TableName = 'items'
    Left = 344
    Top = 72
  end
  object qryBigOrders: TQuery
    DatabaseName = 'OrdersDB'
    SQL.Strings = (
      'SELECT o.order_no, c.company, o.sale_date, SUM(i.qty) AS qty'
      'FROM orders o'
      '  JOIN customer c ON c.cust_no = o.cust_no'
      '  JOIN items i ON i.order_no = o.order_no'
      'GROUP BY o.order_no, c.company, o.sale_date'
      'HAVING SUM(i.qty) >= 10'
      'ORDER BY o.order_no')
    Left = 24
    Top = 136
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = tblCustomer
      end
      item
        TableToOpen = tblParts
      end
      item
        TableToOpen = tblVendors
      end
      item
        TableToOpen = tblOrders
      end
      item
        TableToOpen = tblItems
      end
      item
        TableToOpen = qryBigOrders
      end>
    Left = 104
    Top = 16
  end
end
