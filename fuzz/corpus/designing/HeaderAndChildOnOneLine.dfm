inherited f22[11]inherited f22[11]
end
end
