inherited frmChild: TfrmChild
  Caption = 'Child'
  PixelsPerInch = 96
  TextHeight = 13
  inherited btnOK: TButton
    Left = 240
  end
  inline fraAddress: TfraAddress
    Left = 8
    Top = 40
    TabOrder = 1
    inherited lblStreet: TLabel
      Caption = 'Street'
    end
    inline fraCity: TfraCity
      Top = 24
      inherited edtCity: TEdit
        Text = ''
      end
    end
  end
  inline fraBilling: TfraAddress
    Left = 8
    Top = 140
    inherited lblStreet: TLabel
      Caption = 'Billing street'
    end
  end
end
