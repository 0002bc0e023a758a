object fr   Height = 21
      Tag = 0
   Height = 21
       Height = 21
      Tag = 0
   Height = 21
       Height = 21
      TabOrder = 0
   Height = 21
 Height = 21
      Ter = 0   Height = 21
      TabOrder = 0
   Height = 21
      TabOrder = 0
    
  object mEmsVertical
  eNd
end
