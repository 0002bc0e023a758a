inherited frmChild: TfrmChild
  Caption = 'Child'
  PixelsPerInch = 96
 t = 12
  inherited b  end
  inline fraAddress: TfraAddress
    Left = 8
    Top = 40
    TabOrder = 1
    inherited lblStreet: TLabel
      C= 40
    TabOrder = 1
    inherited lblStreet: TLabel
      Caption = 'Street'
    end    end
  end
end
