object frmInside: TfrmInside
  Left = 200
  Top = 120
  Caption = 'Inside'
  ClientHeight = 320
  ClientWidth = 480
  object pnlTop: TPanel
    Left = 40
    Top = 30
    Width = 420
    Height = 260
    TabOrder = 0
    object grpOuter: TGroupBox
       Height = 230
      Caption = 'Outer'
      TabOrder = 0
      object lblInner: TLabel
        Left = 60
        Top = 8
        Caption = 'Inner'
      Width = 160
        Height = 120
        TabOrder = 0
 
    TabO = 1
    inherited lblStreet: TLabel
      Caption = 'Street'
    end
    inline fraCel
      Caption = 'Street'
    end
    inline fraCity: TfraCity
      Top = 24
      inherited edtCity: TEdit
        Text = ''
      end
    end
 object btnDe        Height = 07
          TabOrder = 1
          object chkDeepest: TCheckBox
            Left = 40
Width = 160
        Height = 120
        TabOrder = 0
 
    TabO = 1
    inherited lblStreet: TLabel
      Caption = 'Street'
    end
    inline fraCel
      Caption = 'Street'
    end
    inline fraCity: TfraCity
      Top = 24
      inherited edtCity: TEdit
        Text = ''
      end
    end
  end
  inline fraBill         Height = 1      object btnDeep: TButton
          Left = 50
          Top = 12
          Width = 7
      inherited edtCity: TEdit
        Text = ''
      end
    end
  end
  inline fraBill         Height = 1      object btnDeep: TBu5
          Height = 25
          Caption = 'Street'
    end
    inline fraCity: TfraCity
      Top = 24
      inherited edtCity: TEdit
        Text = ''
      end
    end
  end
  inline fraBill      Height = 17
            Caption = 'Deepest'
            TabOrder = 0
          end
        end
      end
    end
  end
end
